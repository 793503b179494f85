// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <system_error>

#include "model/profile.h"
#include "support/hover.h"
#include "ui/launch.h"
#include "ui/profile_editor.h"
#include "ui_test_support.h"

namespace twinmere {
namespace {

using testing::ModalDriver;
using testing::MoveMouse;
using testing::MoveMouseOver;
using testing::Shown;
using testing::TempDir;

using Lines = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fixture for the main-window tests: each test gets a fresh store, three existing folders a, b and
// c under a temporary dir, test services holding recording dialogs and a reporter, and a driver
// that answers the next modal dialog. Start builds and shows windows over that store; the helpers
// find controls by object name and drive the list with simulated mouse clicks or direct model
// edits.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Deleting the store's file means no profiles leak in from an earlier test; QFile::remove
        // on a file that is not there just returns false.
        QFile::remove(QString::fromStdString(t.store.Location()));
        // The folders must exist, or the start-up check shows one message per missing folder and
        // every test expecting no dialogs would fail.
        for (const char* name : {"a", "b", "c"})
            testing::MakeFolder(dir / name);
    }

    // Uses the fixture's own workspace; the overload below lets a test pass a workspace on another
    // file system, as the FailingDisk test does.
    std::unique_ptr<MainWindow> Start(MainWindowHooks hooks = {}) {
        return Start(t.workspace, std::move(hooks));
    }
    std::unique_ptr<MainWindow> Start(Workspace& workspace, MainWindowHooks hooks = {}) {
        auto window = std::make_unique<MainWindow>(t.services, workspace, std::move(hooks));
        // The window is shown so simulated mouse moves and clicks reach it and visibility checks
        // of its pictures mean something.
        window->show();
        return window;
    }

    // Folders are placed under dir, and the options are the mode's presets, so the line matches
    // what the editor writes for the same folders and mode.
    std::string Profile(const std::string& source, const std::string& target,
                        Mode mode = Mode::Backup) {
        return ComposeProfileLine({dir / source, dir / target, mode, PresetOptions(mode)});
    }

    // Stores the lines, plus a key that no rewrite of the section would keep.
    void StoreWithMarker(const Lines& lines) {
        // Any rewrite of the section drops the marker key, so MarkerStillStored later tells
        // whether the window wrote the section at all.
        WriteProfileLines(t.store, lines);
        t.store.Save("Folders", "marker", "left by a test");
    }
    bool MarkerStillStored() { return t.store.Get("Folders", "marker") == "left by a test"; }

    // The section holds exactly the lines, under str0... in order.
    void ExpectStored(const Lines& lines) {
        // Example: lines {x, y} expect {(ProfileKey(0), x), (ProfileKey(1), y)}; both sides are
        // sorted because GetAll's order is not relied on, while the keys still pin each line's
        // position.
        Pairs expected;
        for (std::size_t i = 0; i < lines.size(); ++i)
            expected.emplace_back(ProfileKey(i), lines[i]);
        Pairs stored = t.store.GetAll("Folders");
        std::sort(stored.begin(), stored.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stored, expected);
    }

    template <class T = QWidget>
    static T* Get(QWidget* window, const char* name) {
        // A missing child adds a failure naming it, so a renamed control shows up by name in the
        // output.
        T* widget = window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QListView* List(QWidget* window) { return Get<QListView>(window, "List1"); }
    static QPoint RowPoint(QWidget* window, int row) {
        // Centre of the row's rectangle in viewport coordinates, which is where the mouse helpers
        // aim their clicks.
        return List(window)->visualRect(List(window)->model()->index(row, 0)).center();
    }
    static void Highlight(QWidget* window, int row) {
        // A real click selects the row, which is what Delete and the change editor act on.
        QTest::mouseClick(List(window)->viewport(), Qt::LeftButton, {}, RowPoint(window, row));
    }
    static void DoubleClick(QWidget* window, QPoint where) {
        QTest::mouseDClick(List(window)->viewport(), Qt::LeftButton, {}, where);
    }
    static void Click(QWidget* window, const char* name) {
        QTest::mouseClick(Get(window, name), Qt::LeftButton);
    }
    // Ticks through the model's check-state role rather than by clicking, so the row is not also
    // highlighted.
    static void Tick(QWidget* window, int row) {
        QAbstractItemModel* model = List(window)->model();
        model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }

    TempDir dir;
    testing::TestServices t;
    // Arm installs a handler for the next modal dialog; Finish gives that dialog's object name, or
    // an empty string when none opened.
    ModalDriver modal;
};

TEST_F(MainWindowTest, FirstStartWithAnEmptyStoreShowsAnEmptyListAndNoMessage) {
    auto window = Start();
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->windowTitle(), "Twinmere - The simplest backup tool!!!");
    EXPECT_EQ(window->size(), QSize(575, 402));
    EXPECT_EQ(List(window.get())->model()->rowCount(), 0);
    EXPECT_TRUE(t.dialogs.shown.empty());
    EXPECT_TRUE(t.reporter.reports.empty());

    // new1 and new2 share one rectangle: a resting picture and its hot picture sit in the same
    // place, and hovering hides the resting one.
    const std::pair<const char*, QRect> layout[] = {
        {"List1", {157, 127, 277, 186}}, {"new1", {40, 137, 100, 39}},
        {"new2", {40, 137, 100, 39}},    {"delete1", {11, 213, 100, 39}},
        {"go1", {54, 291, 100, 39}},     {"log1", {463, 164, 100, 39}},
        {"about2", {444, 244, 100, 39}},
    };
    for (const auto& [name, place] : layout)
        EXPECT_EQ(Get(window.get(), name)->geometry(), place) << name;
    EXPECT_EQ(Get(window.get(), "Label2")->pos(), QPoint(504, 344));
}

TEST_F(MainWindowTest, TwelveProfilesComeBackInOrderAndUnticked) {
    Lines lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back(Profile(i % 2 ? "a" : "b", "c", Mode(i % 3)));
    // With twelve lines the keys run to str11; a text sort of keys would put str10 and str11
    // between str1 and str2, and this distinct line would show it.
    lines[10] = Profile("c", "a");  // str10 must not land after str1
    WriteProfileLines(t.store, lines);

    auto window = Start();
    EXPECT_EQ(window->ProfileLines(), lines);
    Tick(window.get(), 0);
    Tick(window.get(), 11);
    EXPECT_TRUE(window->IsTicked(11));
    window->close();

    auto again = Start();
    EXPECT_EQ(again->ProfileLines(), lines);
    // Ticks are not stored: the second window starts with none.
    EXPECT_TRUE(again->TickedProfiles().empty());
    EXPECT_TRUE(t.dialogs.shown.empty());
}

// A line written by hand with relative folders: they mean folders of the
// program's folder, which the window makes current, and the workspace gets
// them absolute, so that a run logs where they are. The line stays as written.
TEST_F(MainWindowTest, RelativeFoldersOfAStoredLineAreMadeAbsoluteAndTheLineKept) {
    // Worked example: with program folder P, "rel-s" becomes P/rel-s and "./rel-t/" becomes
    // P/rel-t/, dropping the "./" but keeping the trailing slash.
    const std::string line = ComposeProfileLine({"rel-s", "./rel-t/", Mode::Backup});
    WriteProfileLines(t.store, {line});
    auto window = Start();
    const std::string program =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    ASSERT_EQ(t.workspace.profiles().size(), 1u);
    EXPECT_EQ(t.workspace.profiles()[0].source, program + "/rel-s");
    EXPECT_EQ(t.workspace.profiles()[0].target, program + "/rel-t/");
    EXPECT_EQ(window->ProfileLines(), Lines{line});
    window->close();
    ExpectStored({line});
}

TEST_F(MainWindowTest, DeletingTheLastProfileRemovesTheSection) {
    WriteProfileLines(t.store, {Profile("a", "b")});
    auto window = Start();
    Highlight(window.get(), 0);
    // answers is consumed in order; the one question gets yes.
    t.dialogs.answers = {true};
    Click(window.get(), "delete2");

    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].kind, Shown::Ask);
    EXPECT_EQ(t.dialogs.shown[0].text, "Are you sure you want to delete this profile?");
    EXPECT_EQ(t.dialogs.shown[0].title, "Verify Deletion");
    EXPECT_EQ(List(window.get())->model()->rowCount(), 0);
    auto sections = t.store.Sections();
    // Not an empty section but none: the section is removed from the store.
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "Folders"), 0);
    EXPECT_EQ(Start()->ProfileLines(), Lines{});
}

TEST_F(MainWindowTest, DeleteRemovesOnlyTheHighlightedProfile) {
    const Lines lines = {Profile("a", "b"), Profile("b", "c"), Profile("c", "a")};
    WriteProfileLines(t.store, lines);
    auto window = Start();
    Highlight(window.get(), 1);
    t.dialogs.answers = {true};
    Click(window.get(), "delete2");
    EXPECT_EQ(window->ProfileLines(), (Lines{lines[0], lines[2]}));
    // The remaining lines are renumbered from str0, with no gap where the deleted one was.
    ExpectStored({lines[0], lines[2]});
    // Nothing is highlighted afterwards: a second Delete asks nothing.
    Click(window.get(), "delete2");
    // Still one question shown, so the second click asked nothing.
    EXPECT_EQ(t.dialogs.shown.size(), 1u);
}

TEST_F(MainWindowTest, NoToTheDeleteQuestionChangesNothing) {
    const Lines lines = {Profile("a", "b"), Profile("b", "c")};
    StoreWithMarker(lines);
    auto window = Start();
    Highlight(window.get(), 1);
    t.dialogs.answers = {false};
    Click(window.get(), "delete2");
    EXPECT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(window->ProfileLines(), lines);
    EXPECT_TRUE(MarkerStillStored());  // nothing was written
}

TEST_F(MainWindowTest, DeleteWithNothingHighlightedAsksNothing) {
    StoreWithMarker({Profile("a", "b")});
    auto window = Start();
    // Taking the focus makes the first item current, yet highlights nothing.
    List(window.get())
        ->selectionModel()
        ->setCurrentIndex(List(window.get())->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    Click(window.get(), "delete2");
    EXPECT_TRUE(t.dialogs.shown.empty());  // an unexpected question would fail the test too
    EXPECT_EQ(List(window.get())->model()->rowCount(), 1);
    EXPECT_TRUE(MarkerStillStored());
}

TEST_F(MainWindowTest, CancellingEitherEditorStillRewritesTheSection) {
    const Lines lines = {Profile("a", "b"), Profile("b", "c", Mode::Synchronize)};
    struct Case {
        const char* editor;
        std::function<void(QWidget*)> open;
    };
    // Each case opens one of the two editors and returns after the modal editor has closed.
    const Case cases[] = {
        {"addfolder", [](QWidget* w) { Click(w, "new2"); }},
        {"chgfolder",
         [](QWidget* w) {
             Highlight(w, 1);
             DoubleClick(w, RowPoint(w, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        StoreWithMarker(lines);
        auto window = Start();
        // Armed before the click, since the modal editor takes over until it is closed; the
        // handler presses its cancel button.
        modal.Arm([](QDialog& editor) { Click(&editor, "quxiao2"); });
        c.open(window.get());
        EXPECT_EQ(modal.Finish(), c.editor);
        EXPECT_EQ(window->ProfileLines(), lines);
        // The marker is gone, so the section was rewritten even though nothing changed.
        EXPECT_FALSE(MarkerStillStored());
        ExpectStored(lines);
    }
}

TEST_F(MainWindowTest, DoubleClickOnAnEmptyListOpensNothingAndSavesNothing) {
    StoreWithMarker({});
    auto window = Start();
    modal.Arm([](QDialog&) {});
    // (50, 50) hits no row in the empty list, so no editor opens and Finish returns an empty name.
    DoubleClick(window.get(), QPoint(50, 50));
    EXPECT_EQ(modal.Finish(), "");
    EXPECT_TRUE(MarkerStillStored());
}

TEST_F(MainWindowTest, NewAppendsAnUntickedProfileAndStoresIt) {
    const Lines lines = {Profile("a", "b")};
    WriteProfileLines(t.store, lines);
    auto window = Start();
    Tick(window.get(), 0);
    // Hovering hides new1; the end of the test checks it is shown again.
    MoveMouseOver(Get(window.get(), "new1"));
    modal.Arm([this](QDialog& editor) {
        Get<QLineEdit>(&editor, "label3")->setText(QString::fromStdString(dir / "c"));
        Get<QLineEdit>(&editor, "label4")->setText(QString::fromStdString(dir / "a"));
        // op_2 picks Synchronize, matching the mode of the expected line below.
        Click(&editor, "op_2");
        Click(&editor, "queding2");
    });
    Click(window.get(), "new2");
    EXPECT_EQ(modal.Finish(), "addfolder");

    const Lines expected = {lines[0], Profile("c", "a", Mode::Synchronize)};
    EXPECT_EQ(window->ProfileLines(), expected);
    // The tick on the existing row survives the append; the new row comes in unticked.
    EXPECT_TRUE(window->IsTicked(0));
    EXPECT_FALSE(window->IsTicked(1));
    ExpectStored(expected);
    // New put its resting picture back before the editor opened.
    EXPECT_TRUE(Get(window.get(), "new1")->isVisible());
}

TEST_F(MainWindowTest, OkInChgfolderKeepsThePosition) {
    const Lines lines = {Profile("a", "b"), Profile("b", "c"), Profile("c", "a")};
    WriteProfileLines(t.store, lines);
    auto window = Start();
    Tick(window.get(), 1);
    Highlight(window.get(), 1);
    modal.Arm([this](QDialog& editor) {
        // Only the target field changes, from c to a; the source and mode stay as loaded.
        Get<QLineEdit>(&editor, "label4")->setText(QString::fromStdString(dir / "a"));
        Click(&editor, "queding2");
    });
    DoubleClick(window.get(), RowPoint(window.get(), 1));
    EXPECT_EQ(modal.Finish(), "chgfolder");

    const Lines expected = {lines[0], Profile("b", "a"), lines[2]};
    EXPECT_EQ(window->ProfileLines(), expected);
    EXPECT_TRUE(window->IsTicked(1));
    ExpectStored(expected);
}

TEST_F(MainWindowTest, MissingFoldersGiveOneMessageEachSourceFirst) {
    const std::string gone = dir / "gone", lost = dir / "lost";
    // Three profiles: the first is fine, the second has both folders missing, the third only its
    // target, giving messages gone, lost, lost.
    WriteProfileLines(t.store,
                      {Profile("a", "b"), ComposeProfileLine({gone, lost, Mode::Backup, {}}),
                       ComposeProfileLine({dir / "a", lost, Mode::Backup, {}})});
    auto window = Start();
    auto text = [](const std::string& folder) {
        return "Folder |" + QString::fromStdString(folder) +
               "| Not Found! Please verify your profile.";
    };
    EXPECT_EQ(t.dialogs.Texts(), (std::vector<QString>{text(gone), text(lost), text(lost)}));
    for (const Shown& s : t.dialogs.shown) {
        EXPECT_EQ(s.kind, Shown::Message);
        EXPECT_EQ(s.icon, BoxIcon::None);
        EXPECT_EQ(s.title, QString());
    }
    EXPECT_EQ(window->ProfileLines().size(), 3u);  // nothing is changed
}

// A disk whose existence test fails outright for one path.
class FailingDisk : public PosixFileSystem {
public:
    // Throws EIO for exactly one path; every other path goes to the real check.
    explicit FailingDisk(std::string bad) : bad_(std::move(bad)) {}
    bool FolderExists(const std::string& path) override {
        if (path == bad_) throw std::system_error(EIO, std::generic_category(), "disk gone");
        return PosixFileSystem::FolderExists(path);
    }

private:
    std::string bad_;
};

TEST_F(MainWindowTest, CheckiniReportsItsOwnFailureAndChecksTheNextProfile) {
    const std::string bad = dir / "bad", lost = dir / "lost";
    FailingDisk failing(bad);
    Workspace onFailing(failing, t.reporter);
    // The first profile's target lost is missing too, yet only one message appears: the failure
    // ends the check of that profile and the message comes from the second profile's missing
    // source.
    WriteProfileLines(t.store, {ComposeProfileLine({bad, lost, Mode::Backup, {}}),
                                ComposeProfileLine({lost, dir / "a", Mode::Backup, {}})});
    auto window = Start(onFailing);
    ASSERT_EQ(t.reporter.reports.size(), 1u);
    // The report names module main and procedure checkini and carries the error number, EIO here.
    EXPECT_EQ(t.reporter.reports[0].module, "main");
    EXPECT_EQ(t.reporter.reports[0].procedure, "checkini");
    EXPECT_EQ(t.reporter.reports[0].number, EIO);
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_TRUE(t.dialogs.shown[0].text.contains(QString::fromStdString(lost)));
}

TEST_F(MainWindowTest, ButtonsReachTheirHooksAndOnlyLogRestoresItsPictureFirst) {
    struct Case {
        const char* pair;
        // In each case the hook records its name and whether the resting picture was shown at that
        // moment.
        bool restoredBefore;  // the resting picture is back when the hook runs
    };
    for (const Case& c : {Case{"log", true}, Case{"go", false}, Case{"about", false}}) {
        SCOPED_TRACE(c.pair);
        std::string called;
        bool restingVisible = false;
        MainWindowHooks hooks;
        const std::string resting = std::string(c.pair) + "1";
        // record returns a closure; what is copied into it because record's parameter is gone by
        // the time the hook runs, while called, restingVisible and resting outlive the window.
        auto record = [&](const char* what) {
            return [&, what](MainWindow& w) {
                called += what;
                restingVisible = !Get(&w, resting.c_str())->isHidden();
            };
        };
        hooks.viewLog = record("log");
        hooks.go = record("go");
        hooks.showAbout = record("about");
        auto window = Start(std::move(hooks));
        // Hovering hides the resting picture and uncovers the hot one, whose name ends in 2 and
        // which takes the click.
        MoveMouseOver(Get(window.get(), resting.c_str()));
        EXPECT_TRUE(Get(window.get(), resting.c_str())->isHidden());
        Click(window.get(), (std::string(c.pair) + "2").c_str());
        EXPECT_EQ(called, c.pair);
        EXPECT_EQ(restingVisible, c.restoredBefore);
        // Afterwards only log's resting picture is back; go and about leave theirs hidden until
        // the pointer crosses the background.
        EXPECT_EQ(!Get(window.get(), resting.c_str())->isHidden(), c.restoredBefore);
        // Crossing the background puts every button back.
        MoveMouse(window.get(), QPoint(5, 5));
        EXPECT_FALSE(Get(window.get(), resting.c_str())->isHidden());
    }
}

// The hover state is shared by all windows: a picture left lit in a window
// that closed under the pointer keeps button_hover::Light from lighting the button the
// pointer now rests on, so its resting picture takes the click.
TEST_F(MainWindowTest, AClickOnARestingPictureActsWhileAnotherWindowsPictureIsLit) {
    for (const char* pair : {"go", "log", "about"}) {
        SCOPED_TRACE(pair);
        std::string called;
        MainWindowHooks hooks;
        hooks.go = [&called](MainWindow&) { called += "go"; };
        hooks.viewLog = [&called](MainWindow&) { called += "log"; };
        hooks.showAbout = [&called](MainWindow&) { called += "about"; };
        auto window = Start(std::move(hooks));
        {
            // Both labels are children of closing, so they go at the closing brace while the
            // shared lit state still names them.
            QWidget closing;
            auto* resting = new QLabel(&closing);
            button_hover::Light(resting, new QLabel(&closing));
        }
        const std::string resting = std::string(pair) + "1";
        MoveMouseOver(Get(window.get(), resting.c_str()));
        // Because of that stale state the resting picture stays shown under the pointer, and the
        // click lands on it instead of the hot picture.
        ASSERT_FALSE(Get(window.get(), resting.c_str())->isHidden());
        Click(window.get(), resting.c_str());
        EXPECT_EQ(called, pair);
        // Crossing the background between cases puts the hover state back.
        MoveMouse(window.get(), QPoint(5, 5));
    }
}

TEST_F(MainWindowTest, GoHandsOnTheProfilesWithTheirTicks) {
    const Lines lines = {Profile("a", "b"), Profile("b", "c")};
    WriteProfileLines(t.store, lines);
    std::vector<std::size_t> seen;
    MainWindowHooks hooks;
    // TickedProfiles gives row indexes of ticked profiles, in the same order as the workspace's
    // profiles.
    hooks.go = [&seen](MainWindow& w) { seen = w.TickedProfiles(); };
    auto window = Start(std::move(hooks));
    Tick(window.get(), 1);
    Click(window.get(), "go2");
    ASSERT_EQ(seen, std::vector<std::size_t>{1});
    // Example: only row 1 ticked gives {1}, and profile 1 of the workspace prints back to the
    // second stored line.
    EXPECT_EQ(ProfileLine(t.workspace.profiles()[seen[0]]), lines[1]);
}

TEST_F(MainWindowTest, VisitWebOpensTheProductAddress) {
    QString opened;
    MainWindowHooks hooks;
    hooks.openAddress = [&opened](const QString& address) { opened = address; };
    auto window = Start(std::move(hooks));
    Click(window.get(), "Label2");
    // Both the build-time address and ProductWebAddress() are checked, so the two cannot drift
    // apart.
    EXPECT_EQ(opened, TWINMERE_WEB_ADDRESS);
    EXPECT_EQ(opened, ProductWebAddress());
}

TEST_F(MainWindowTest, ClosingUnloadsTheOtherWindowsAndEnds) {
    int unloaded = 0;
    MainWindowHooks hooks;
    hooks.unloadOthers = [&unloaded](MainWindow&) { ++unloaded; };
    auto window = Start(std::move(hooks));
    bool closed = false;
    QObject::connect(window.get(), &MainWindow::closed, [&closed] { closed = true; });
    window->close();
    // Closing calls unloadOthers exactly once and emits closed.
    EXPECT_EQ(unloaded, 1);
    EXPECT_TRUE(closed);
}

// The hover state is one for all windows: the main window and an editor
// open beside it light and put back each other's label and picture.
class HoverAcrossWindows : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        window = Start();
        editor = std::make_unique<ProfileEditor>(ProfileEditor::Use::Add, t.services);
        editor->show();
    }
    QColor ColourOf(QWidget* parent, const char* label) {
        // The lit and normal states differ only in the label's WindowText colour, so that colour
        // is what the tests compare.
        return Get<QLabel>(parent, label)->palette().color(QPalette::WindowText);
    }
    void MoveOverBackground(QWidget* w) { MoveMouse(w, QPoint(5, 5)); }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ProfileEditor> editor;
};

TEST_F(MainWindowTest, BackgroundPutsBackTheLitLinkAndPicture) {
    auto window = Start();
    auto* link = Get<QLabel>(window.get(), "Label2");
    MoveMouseOver(link);
    // Moving from the link straight onto a picture leaves the link lit: only background puts
    // things back.
    MoveMouseOver(Get(window.get(), "delete1"));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), link_hover::HotColour());
    EXPECT_TRUE(Get(window.get(), "delete1")->isHidden());
    MoveMouseOver(List(window.get()));  // a control is no background
    EXPECT_TRUE(Get(window.get(), "delete1")->isHidden());
    MoveMouse(window.get(), QPoint(5, 5));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), link_hover::NormalColour());
    // NormalColour is the fixed pink (0xFF, 0x80, 0xFF).
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0xFF));
    EXPECT_FALSE(Get(window.get(), "delete1")->isHidden());
}

TEST_F(HoverAcrossWindows, MainBackgroundPutsBackTheEditorsLabel) {
    MoveMouseOver(Get(editor.get(), "Label5"));
    EXPECT_EQ(ColourOf(editor.get(), "Label5"), link_hover::HotColour());
    // Straight onto another label: the first stays lit, the second unchanged.
    MoveMouseOver(Get(editor.get(), "Label6"));
    // Only one label is lit at a time; a label reached while another is lit is not lit.
    EXPECT_EQ(ColourOf(editor.get(), "Label5"), link_hover::HotColour());
    EXPECT_EQ(ColourOf(editor.get(), "Label6"), link_hover::NormalColour());

    MoveOverBackground(window.get());
    EXPECT_EQ(ColourOf(editor.get(), "Label5"), link_hover::NormalColour());
    // After the main window's background put back the editor's label, no label is recorded as lit
    // anywhere.
    EXPECT_FALSE(link_hover::AnyLit());
}

TEST_F(HoverAcrossWindows, EditorBackgroundPutsBackTheMainPictureAndLabelTogether) {
    MoveMouseOver(Get(window.get(), "new1"));
    MoveMouseOver(Get(window.get(), "Label2"));
    EXPECT_TRUE(Get(window.get(), "new1")->isHidden());
    EXPECT_EQ(ColourOf(window.get(), "Label2"), link_hover::HotColour());
    // The hot picture beneath does not pass moves on to the background.
    MoveMouseOver(Get(window.get(), "new2"));
    // new2 sits over the same place as new1, so moving onto it keeps new1 hidden rather than
    // counting as background.
    EXPECT_TRUE(Get(window.get(), "new1")->isHidden());

    MoveOverBackground(editor.get());
    // One move over the editor's background puts back both the main window's picture and its
    // label.
    EXPECT_FALSE(Get(window.get(), "new1")->isHidden());
    EXPECT_EQ(ColourOf(window.get(), "Label2"), link_hover::NormalColour());
}

TEST_F(HoverAcrossWindows, ASecondWindowsLoadClearsTheLitFlagButNotTheColour) {
    MoveMouseOver(Get(window.get(), "Label2"));
    ProfileEditor second(ProfileEditor::Use::Change, t.services);
    // Building another editor clears the shared lit flag, though Label2 keeps its hot colour.
    EXPECT_FALSE(link_hover::AnyLit());
    EXPECT_EQ(ColourOf(window.get(), "Label2"), link_hover::HotColour());
    // So another label lights too, and only the newer one is put back.
    MoveMouseOver(Get(editor.get(), "Label10"));
    MoveOverBackground(window.get());
    EXPECT_EQ(ColourOf(editor.get(), "Label10"), link_hover::NormalColour());
    // With the flag cleared Label10 lights too, and the background move puts back only Label10,
    // leaving Label2 hot.
    EXPECT_EQ(ColourOf(window.get(), "Label2"), link_hover::HotColour());
}

}  // namespace
}  // namespace twinmere
