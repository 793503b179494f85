// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_dialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "platform/fake_registry.h"
#include "recording_dialogs.h"
#include "support/hover.h"
#include "ui/dialogs.h"

namespace twinmere {
namespace {

using testing::FakeRegistry;
using testing::RecordingDialogs;

// Its PATH value names the program to start. With an empty registry this key is opened first and
// the fallback key second.
constexpr const char* kPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
// Fallback key. Its MSINFO value names a folder whose tool file is started. It goes unopened once
// the first key has given a value, whether or not that program then started.
constexpr const char* kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

// Starts programs for real, and remembers what it was asked to start.
struct RecordingStarter {
    // Every program handed to the starter, in call order, including ones that then fail to start.
    std::vector<QString> programs;
    ProgramStarter Starter() {
        // The lambda captures this, so the struct must outlive every starter it returns. Both
        // fixtures hold it as a member next to whatever uses that starter.
        return [this](const QString& program, const QStringList& arguments) {
            programs.push_back(program);
            return StartDetached(program, arguments);
        };
    }
};

class StartSysInfoTest : public ::testing::Test {
protected:
    // Passes no parent window. Tests read the outcome afterwards from dialogs, starter and reg.
    void Run() { StartSystemInformation(FromRegistry(), dialogs, nullptr, starter.Starter()); }
    SysInfoLookUp FromRegistry() {
        return [this](const ProgramStarter& start) { return StartSysInfoFromRegistry(reg, start); };
    }
    // True only for exactly one message with this text, an empty title and no icon. A second
    // message, a title or an icon makes it false.
    bool ShowedUnavailable() const {
        return dialogs.messages.size() == 1 &&
               dialogs.messages[0].text == QStringLiteral("此时系统信息不可用") &&
               dialogs.messages[0].title.isEmpty() && dialogs.messages[0].icon == BoxIcon::None;
    }
    bool TriedLocation() const {
        return std::find(reg.opened.begin(), reg.opened.end(), kLocationKey) != reg.opened.end();
    }

    FakeRegistry reg;
    RecordingDialogs dialogs;
    RecordingStarter starter;
};

// /bin/true starts, so the PATH value settles the look-up: no message, and the fallback key is
// never opened.
TEST_F(StartSysInfoTest, StartsThePathValue) {
    reg.Set(kPathKey, "PATH", FakeRegistry::Text("/bin/true"));
    Run();
    EXPECT_EQ(starter.programs, std::vector<QString>{"/bin/true"});
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(TriedLocation());
}

// The folder holds a tool file, but the failed start of the PATH program ends the look-up. The
// message shows and the folder is never consulted.
TEST_F(StartSysInfoTest, PathNamingAProgramThatCannotStartShowsTheMessageOnly) {
    QTemporaryDir dir;
    QFile(dir.filePath("MSINFO32.EXE")).open(QIODevice::WriteOnly);
    reg.Set(kPathKey, "PATH", FakeRegistry::Text("/nonexistent/msinfo32"));
    reg.Set(kLocationKey, "MSINFO", FakeRegistry::Text(dir.path().toStdString()));
    Run();
    EXPECT_TRUE(ShowedUnavailable());
    EXPECT_FALSE(TriedLocation());
    EXPECT_EQ(starter.programs, std::vector<QString>{"/nonexistent/msinfo32"});
}

// With nothing set, both keys are opened in this order and nothing reaches the starter.
TEST_F(StartSysInfoTest, NeitherValuePresentShowsTheMessage) {
    Run();
    EXPECT_TRUE(ShowedUnavailable());
    EXPECT_EQ(reg.opened, (std::vector<std::string>{kPathKey, kLocationKey}));
    EXPECT_TRUE(starter.programs.empty());
}

// The tool file is made executable for its owner. The starter must receive its path written with
// the platform's separators.
TEST_F(StartSysInfoTest, FallsBackToTheToolInTheSharedToolsFolder) {
    QTemporaryDir dir;
    const QString tool = dir.filePath("MSINFO32.EXE");
    QFile(tool).open(QIODevice::WriteOnly);
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    reg.Set(kLocationKey, "MSINFO", FakeRegistry::Text(dir.path().toStdString()));
    Run();
    EXPECT_EQ(starter.programs, std::vector<QString>{QDir::toNativeSeparators(tool)});
}

// The folder exists but holds no tool file, so the starter is never called and the message shows.
TEST_F(StartSysInfoTest, SharedToolsFolderWithoutTheToolShowsTheMessage) {
    QTemporaryDir dir;
    reg.Set(kLocationKey, "MSINFO", FakeRegistry::Text(dir.path().toStdString()));
    Run();
    EXPECT_TRUE(ShowedUnavailable());
    EXPECT_TRUE(starter.programs.empty());
}

// FailOn makes reading PATH fail even though the value is set. That shows the message without
// trying the fallback key, and every opened key must be closed again.
TEST_F(StartSysInfoTest, RegistryFailureInTheFirstStepSkipsTheSecond) {
    reg.Set(kPathKey, "PATH", FakeRegistry::Text("/bin/true"));
    reg.FailOn("PATH");
    Run();
    EXPECT_TRUE(ShowedUnavailable());
    EXPECT_FALSE(TriedLocation());
    EXPECT_TRUE(reg.AllClosed());
}

// Where there is no registry, the first tool found on the search path in
// the order hardinfo2, hardinfo, kinfocenter is started.
TEST(StartSysInfoOnPath, StartsTheFirstToolInOrder) {
    QTemporaryDir dir;
    RecordingStarter starter;
    auto tool = [&](const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    // Clears first so that only this call's programs count. A call that reports no start yields an
    // empty list even if the starter was reached.
    const auto startedNow = [&] {
        starter.programs.clear();
        const bool started = StartSysInfoOnPath({dir.path()}, starter.Starter());
        return started ? starter.programs : std::vector<QString>{};
    };
    EXPECT_TRUE(startedNow().empty());
    EXPECT_TRUE(starter.programs.empty());
    // Tools are added lowest priority first, so each new one must win over those already in the
    // folder.
    tool("kinfocenter");
    EXPECT_EQ(startedNow(), std::vector<QString>{dir.filePath("kinfocenter")});
    tool("hardinfo");
    EXPECT_EQ(startedNow(), std::vector<QString>{dir.filePath("hardinfo")});
    tool("hardinfo2");
    EXPECT_EQ(startedNow(), std::vector<QString>{dir.filePath("hardinfo2")});
}

// Collects the addresses handed to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls this method by the name given to setUrlHandler. It must stay a slot
    // with this name and signature for clicks to be recorded.
    void open(const QUrl& url) { urls.push_back(url); }

public:
    std::vector<QUrl> urls;
};

class AboutDialogTest : public ::testing::Test {
protected:
    template <class T>
    T* Child(const char* name) {
        T* w = about.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Move(QWidget* w) {
        // Sends a bare mouse move at (2, 2), with no button held, straight to w. The hover test
        // uses this to light and unlight links.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }

    RecordingDialogs dialogs;
    FakeRegistry reg;
    RecordingStarter starter;
    // Declared after dialogs, reg and starter, because members are built in declaration order and
    // starter.Starter() runs while about is constructed.
    AboutDialog about{
        dialogs, nullptr,
        [this](const ProgramStarter& start) { return StartSysInfoFromRegistry(reg, start); },
        starter.Starter()};
};

// Names, sizes and positions are pinned exactly, so any layout change fails here.
TEST_F(AboutDialogTest, ShowsTheLayout) {
    EXPECT_EQ(about.objectName(), "frmAbout");
    EXPECT_EQ(about.windowTitle(), "About Twinmere");
    EXPECT_EQ(about.size(), QSize(379, 237));
    EXPECT_EQ(Child<QLabel>("Label2")->text(), "Twinmere 2.02");
    EXPECT_EQ(Child<QLabel>("Label6")->text(), TWINMERE_MAIL_ADDRESS);
    EXPECT_EQ(Child<QLabel>("Label7")->text(), TWINMERE_WEB_ADDRESS);
    EXPECT_EQ(Child<QLabel>("Label6")->pos(), QPoint(73, 106));
    auto* ok = Child<QPushButton>("cmdOK");
    EXPECT_EQ(ok->geometry(), QRect(291, 180, 80, 23));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(Child<QPushButton>("cmdSysInfo")->geometry(), QRect(291, 205, 80, 23));
    EXPECT_EQ(Child<QPushButton>("cmdSysInfo")->text(), "System info");
    // The etched rule: grey over white.
    const QImage shot = about.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 163), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(shot.pixelColor(100, 164), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(100, 165), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(100, 170), QColor(0xE0, 0xE0, 0xE0));
}

TEST_F(AboutDialogTest, EnterAndEscClose) {
    // Both keys use one dialog. show() reopens it after the first key has closed it.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        // The key goes to the focused child when there is one, so it arrives where a user's key
        // press would.
        QWidget* focus = about.focusWidget() ? about.focusWidget() : &about;
        QTest::keyClick(focus, key);
        EXPECT_FALSE(about.isVisible()) << key;
    }
}

TEST_F(AboutDialogTest, LinksLightUpAndTheBackgroundPutsThemBack) {
    auto* mail = Child<QLabel>("Label6");
    auto* web = Child<QLabel>("Label7");
    EXPECT_EQ(mail->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0xFF));
    Move(mail);
    EXPECT_EQ(mail->palette().color(QPalette::WindowText), QColor(Qt::red));
    Move(web);  // straight onto the other link: the first stays lit
    EXPECT_EQ(mail->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0xFF));
    Move(&about);
    EXPECT_EQ(mail->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0xFF));
    EXPECT_FALSE(link_hover::AnyLit());
}

TEST_F(AboutDialogTest, LinksOpenTheAddresses) {
    UrlCatcher catcher;
    // Both schemes are routed to the catcher, so clicks are recorded and nothing opens. The
    // handlers are removed before the size assertion can end the test.
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    const QString webScheme = QUrl(TWINMERE_WEB_ADDRESS).scheme();
    QDesktopServices::setUrlHandler(webScheme, &catcher, "open");
    QTest::mouseClick(Child<QLabel>("Label6"), Qt::LeftButton);
    QTest::mouseClick(Child<QLabel>("Label7"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("mailto");
    QDesktopServices::unsetUrlHandler(webScheme);
    ASSERT_EQ(catcher.urls.size(), 2u);
    // The mail label gives mailto: followed by its address. The web label gives its address
    // unchanged.
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("mailto:") + TWINMERE_MAIL_ADDRESS));
    EXPECT_EQ(catcher.urls[1], QUrl(TWINMERE_WEB_ADDRESS));
}

TEST_F(AboutDialogTest, SystemInfoWithoutAToolSaysSo) {
    // The fixture's registry is empty, so the button must end in exactly one message with the
    // unavailable text.
    QTest::mouseClick(Child<QPushButton>("cmdSysInfo"), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("此时系统信息不可用"));
}

}  // namespace
}  // namespace twinmere

#include "about_dialog_test.moc"
