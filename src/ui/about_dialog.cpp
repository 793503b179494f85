// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_dialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <memory>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "platform/registry.h"
#include "platform/system_information.h"
#include "support/hover.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/event_label.h"
#include "ui/twips.h"

namespace twinmere {

namespace {

// The registry's bytes are taken in the local 8-bit code page with their explicit length, not read
// as UTF-8.
QString FromRegistry(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// A command line as stored in the registry: a whole value naming a file is
// that program (its path may hold spaces); otherwise the first word is the
// program and the rest its arguments.
bool StartCommandLine(const QString& commandLine, const ProgramStarter& start) {
    // Tried first so that a program path holding spaces, such as "C:\Program Files\tool.exe",
    // starts whole instead of being split at "C:\Program".
    if (QFileInfo(commandLine).isFile()) return start(commandLine, {});
    QStringList words = QProcess::splitCommand(commandLine);
    // An empty or blank value gives no words and counts as nothing started.
    if (words.isEmpty()) return false;
    const QString program = words.takeFirst();
    return start(program, words);
}

// A file that a plain directory listing would show: hidden and system files
// do not count.
bool PlainFileExists(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isHidden()) return false;
#ifdef _WIN32
    // The system attribute is read from Windows directly; when the attributes cannot be read at
    // all, the file still counts as plain.
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM)) return false;
#endif
    return true;
}

}  // namespace

bool StartSysInfoFromRegistry(registry::Registry& reg, const ProgramStarter& start) {
    std::string value;
    if (registry::ReadKeyValue(reg, registry::kLocalMachine,
                               "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", value)) {
        // Once this value exists its result is final: a program that fails to start returns false
        // without the second key being tried.
        return StartCommandLine(FromRegistry(value), start);
    }
    if (registry::ReadKeyValue(reg, registry::kLocalMachine,
                               "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", value)) {
        // The folder value gets the native separator and the file name, so a value "C:\Tools"
        // gives "C:\Tools\MSINFO32.EXE" on Windows.
        const QString program =
            FromRegistry(value) + QDir::separator() + QStringLiteral("MSINFO32.EXE");
        // A hidden or system file here counts as absent, and the look-up ends with false.
        if (PlainFileExists(program)) return start(program, {});
    }
    return false;
}

bool StartSysInfoOnPath(const QStringList& searchPaths, const ProgramStarter& start) {
    // An empty name means no tool was found, and the starter is then never called.
    const QString program = FindSysInfoProgram(searchPaths);
    return !program.isEmpty() && start(program, {});
}

bool StartMachineSysInfo(const ProgramStarter& start) {
#ifdef _WIN32
    // The registry object lives only for this call and is released when the look-up returns.
    const std::unique_ptr<registry::Registry> machine = registry::WindowsRegistry();
    return StartSysInfoFromRegistry(*machine, start);
#else
    return StartSysInfoOnPath({}, start);
#endif
}

bool StartDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

QString SysInfoUnavailableText() {
    return QStringLiteral("此时系统信息不可用");
}

void StartSystemInformation(const SysInfoLookUp& lookUp, UserDialogs& dialogs, QWidget* parent,
                            const ProgramStarter& start) {
    bool started = false;
    // A look-up or starter that throws is caught here, so the user gets the same message as for a
    // tool that simply did not start.
    try {
        started = lookUp(start);
    } catch (...) {
        started = false;  // any failure ends the look-up with the same message
    }
    if (!started) dialogs.Message(parent, SysInfoUnavailableText());
}

// Empty function objects are replaced by the machine look-up and StartDetached, so lookUp_ and
// start_ are always callable when System info is pressed.
AboutDialog::AboutDialog(UserDialogs& dialogs, QWidget* parent, SysInfoLookUp lookUp,
                         ProgramStarter start)
    : QDialog(parent),
      dialogs_(dialogs),
      lookUp_(lookUp ? std::move(lookUp) : SysInfoLookUp(StartMachineSysInfo)),
      start_(start ? std::move(start) : ProgramStarter(StartDetached)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The design size is given in twips and converted; with a fixed size and the fixed-size hint
    // the dialog cannot be resized.
    setFixedSize(ui::TwipsRect(0, 0, 5685, 3555).size());
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    ground.setColor(QPalette::Button, QColor(0xE0, 0xE0, 0xE0));
    setPalette(ground);
    setAutoFillBackground(true);
    setFont(ui::DesignFont("Times New Roman", 9));
    setWindowIcon(art::AppIcon());
    setMouseTracking(true);

    // Sets font and twips geometry, then widens the label to its size hint while keeping the
    // design height: text needing 150 px in a 120 px box gets width 150.
    auto place = [](QLabel* l, const char* name, const QRect& where, double points) {
        l->setObjectName(QLatin1String(name));
        l->setFont(ui::DesignFont("Times New Roman", points));
        l->setGeometry(where);
        // Auto-sized: never narrower than its text.
        if (l->sizeHint().width() > where.width()) l->resize(l->sizeHint().width(), where.height());
        return l;
    };
    auto label = [this, place](const char* name, const QString& text, const QRect& where,
                               double points) {
        return place(new QLabel(text, this), name, where, points);
    };
    // Link labels share one 10.5-point font, the hand cursor and the normal link colour.
    auto link = [this, place](const char* name, const QString& text, const QRect& where) {
        auto* l = new ui::EventLabel(this);
        l->setText(text);
        place(l, name, where, 10.5);
        l->setCursor(art::HandCursor());
        // Painted the same way link_hover::PutBack paints, so a link that has never been lit
        // already looks like one that was put back.
        link_hover::Paint(l, link_hover::NormalColour());
        ui::ActAsLink(l);
        return l;
    };
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(art::OpenFolderPicture());
    image1->setGeometry(ui::TwipsRect(315, 240, 480, 480));
    image1->setAccessibleName(QStringLiteral("Open folder"));
    label("Label2", QStringLiteral("Twinmere " TWINMERE_RELEASE),
          ui::TwipsRect(1680, 300, 3045, 390), 18);
    label("Label4", QStringLiteral("Email :"), ui::TwipsRect(360, 1605, 585, 225), 10.5);
    mailLink_ =
        link("Label6", QStringLiteral(TWINMERE_MAIL_ADDRESS), ui::TwipsRect(1095, 1590, 1890, 285));
    label("Label5", QStringLiteral("Web :"), ui::TwipsRect(360, 2010, 645, 210), 10.5);
    webLink_ =
        link("Label7", QStringLiteral(TWINMERE_WEB_ADDRESS), ui::TwipsRect(1095, 1995, 3090, 255));
    mailLink_->setAccessibleDescription(QStringLiteral("Write to the author"));
    webLink_->setAccessibleDescription(QStringLiteral("Open Twinmere's web page"));
    connect(mailLink_, &ui::EventLabel::clicked, this, &AboutDialog::MailClicked);
    connect(webLink_, &ui::EventLabel::clicked, this, &AboutDialog::WebClicked);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("cmdOK"));
    okButton_->setGeometry(ui::TwipsRect(4365, 2700, 1200, 345));
    okButton_->setDefault(true);
    auto* cmdSysInfo = new QPushButton(QStringLiteral("System info"), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(ui::TwipsRect(4365, 3075, 1200, 345));
    // OK closes with accept; with setDefault it also answers Return.
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutDialog::SystemInformationClicked);
    okButton_->setAccessibleDescription(QStringLiteral("Close (Return, Escape)"));
    cmdSysInfo->setAccessibleDescription(QStringLiteral("Start the system information tool"));
    // The reading order; the focus starts on OK, so Return closes.
    setTabOrder(mailLink_, webLink_);
    setTabOrder(webLink_, okButton_);
    setTabOrder(okButton_, cmdSysInfo);
    okButton_->setFocus();

    // Load
    link_hover::Reset();
    // Runs after link_hover::Reset so that no label stays marked as lit across windows when this
    // dialog opens.
    setWindowTitle(QStringLiteral("About ") + AppTitle());
}

AboutDialog::~AboutDialog() = default;

// Each mouse move delivered to the dialog puts back any lit link label before the base class
// handles the event.
void AboutDialog::mouseMoveEvent(QMouseEvent* event) {
    link_hover::PutBack();
    QDialog::mouseMoveEvent(event);
}

void AboutDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The etched rule: a grey line over a white one twice its width.
    QPainter p(this);
    // The grey band runs from y 2445 for 15 twips; the white band starts at 2460, just below it,
    // and is 30 twips tall; both end at x 5654.
    const QRect grey = ui::TwipsRect(90, 2445, 5654 - 90, 15);
    const QRect white = ui::TwipsRect(105, 2460, 5654 - 105, 30);
    p.fillRect(grey, QColor(0x80, 0x80, 0x80));
    p.fillRect(white, Qt::white);
}

void AboutDialog::MailClicked() {
    // The mail link's text is the address itself, so prefixing "mailto:" makes the URL handed to
    // the desktop's mail handler.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + mailLink_->text()));
}

void AboutDialog::WebClicked() {
    // The web link's text is used as the URL just as it stands.
    QDesktopServices::openUrl(QUrl(webLink_->text()));
}

void AboutDialog::SystemInformationClicked() {
    // Passing this dialog makes it the parent of the message shown when no tool starts.
    StartSystemInformation(lookUp_, dialogs_, this, start_);
}

}  // namespace twinmere
