// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <cerrno>
#include <exception>
#include <system_error>

#include "engine/folder_checks.h"
#include "model/path_names.h"
#include "platform/settings_store.h"
#include "support/hover.h"
#include "ui/accessibility.h"
#include "ui/artwork.h"
#include "ui/cut_entry_tips.h"
#include "ui/dialogs.h"
#include "ui/launch.h"
#include "ui/profile_editor.h"
#include "ui/profile_list_model.h"
#include "ui/profile_list_view.h"
#include "ui/twips.h"

namespace twinmere {

using ui::Px;
using ui::TwipsRect;

namespace {

const QColor kBackColour(0xE8, 0xBC, 0x81);      // &H0081BCE8&
const QColor kListBackColour(0xE9, 0xF2, 0xF9);  // &H00F9F2E9&
const QColor kListTextColour(0x00, 0x00, 0x80);  // &H00800000&

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The number a failure carries into a report: the system's code when it has one.
int NumberOf(const std::exception& e) {
    if (auto* system = dynamic_cast<const std::system_error*>(&e)) return system->code().value();
    return 0;
}

}  // namespace

MainWindow::MainWindow(WindowServices services, Workspace& workspace, MainWindowHooks hooks,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      services_(std::move(services)),
      workspace_(workspace),
      hooks_(std::move(hooks)),
      background_(art::MainBackground()) {
    setObjectName("main");
    setWindowTitle("Twinmere - The simplest backup tool!!!");
    setFixedSize(Px(8625), Px(6030));
    setFont(ui::DesignFont("Times New Roman", 12));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackColour);
    setPalette(palette);
    setMouseTracking(true);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    BuildControls();
    Load();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
    // Before any control is made: assistive technology may ask for a control's
    // interface as soon as it exists, and keeps the first one it was given.
    ui::InstallAccessibleInterfaces();
    profiles_ = new ProfileListModel(workspace_, this);
    list_ = new ui::ProfileListView(this);
    list_->setObjectName("List1");
    list_->setModel(profiles_);
    ui::AnnounceTicks(list_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setGeometry(TwipsRect(2355, 1905, 4155, 2790));
    list_->setFont(ui::DesignFont("SimSun", 9));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The fifty spaces of a profile line push its option code out of sight.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideNone);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, kListBackColour);
    palette.setColor(QPalette::Text, kListTextColour);
    list_->setPalette(palette);
    list_->setItemDelegate(new ui::CutEntryTips(list_));
    list_->setAccessibleName("Profiles");
    list_->setAccessibleDescription(
        "Ticked profiles take part in Go. Return changes the highlighted profile, Delete "
        "deletes it.");
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    ui::StopMovesAt(list_);

    auto pair = [this](const char* name, const QString& word, const QRect& place) {
        return ui::MakePicturePair(this, name, place, art::MainButton(word, false, place.topLeft()),
                                   art::MainButton(word, true, place.topLeft()));
    };
    new_ = pair("new", "New", TwipsRect(600, 2055, 1500, 585));
    delete_ = pair("delete", "Delete", TwipsRect(165, 3195, 1500, 585));
    go_ = pair("go", "Go !", TwipsRect(810, 4365, 1500, 585));
    log_ = pair("log", "Log", TwipsRect(6945, 2460, 1500, 585));
    about_ = pair("about", "About", TwipsRect(6660, 3660, 1500, 585));
    for (const ui::PicturePair& p : {new_, delete_, go_, log_})
        ui::SwapOnHover(p);
    connect(about_.resting, &ui::EventLabel::mouseMoved, this, &MainWindow::AboutHovered);

    connect(new_.hot, &ui::EventLabel::clicked, this, &MainWindow::NewClicked);
    connect(delete_.hot, &ui::EventLabel::clicked, this, &MainWindow::DeleteClicked);
    connect(go_.hot, &ui::EventLabel::clicked, this, &MainWindow::GoClicked);
    connect(log_.hot, &ui::EventLabel::clicked, this, &MainWindow::LogClicked);
    connect(about_.hot, &ui::EventLabel::clicked, this, &MainWindow::AboutClicked);

    ui::EventLabel* web =
        ui::MakeLinkLabel(this, "Label2", "Visit web", TwipsRect(7560, 5160, 975, 255),
                          ui::DesignFont("Times New Roman", 12, true));
    connect(web, &ui::EventLabel::clicked, this, &MainWindow::VisitWebClicked);
    web->setAccessibleDescription("Open Twinmere's web page");

    ui::DescribeButton(new_, "New", "Add a profile (Ctrl+N)");
    ui::DescribeButton(delete_, "Delete", "Delete the highlighted profile (Delete)");
    ui::DescribeButton(go_, "Go", "Compare the ticked profiles and show the plan (Ctrl+G, F5)");
    ui::DescribeButton(log_, "Log", "Open the log of the runs (Ctrl+L)");
    ui::DescribeButton(about_, "About", "About Twinmere (F1)");

    // Down the left rim, the list, down the right rim, the corner.
    QWidget* order[] = {new_.hot, delete_.hot, go_.hot, list_, log_.hot, about_.hot, web};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    list_->setFocus();  // where the focus has always started

    BindKeys();
}

void MainWindow::BindKeys() {
    // Only while the focus is in this window: the preview is a window of its
    // own yet a child of this one, and as a tool window it would otherwise
    // take these keys too, so F5 there would rebuild the plan the user was
    // unticking, and Delete there would offer to delete a profile.
    auto bind = [this](QKeySequence keys, void (MainWindow::*handler)()) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), &MainWindow::NewClicked);
    bind(QKeySequence(Qt::Key_Delete), &MainWindow::DeleteClicked);
    bind(QKeySequence(Qt::CTRL | Qt::Key_G), &MainWindow::GoClicked);
    bind(QKeySequence(Qt::Key_F5), &MainWindow::GoClicked);
    bind(QKeySequence(Qt::CTRL | Qt::Key_L), &MainWindow::LogClicked);
    bind(QKeySequence(Qt::Key_F1), &MainWindow::AboutClicked);
}

void MainWindow::Load() {
    button_hover::Reset();
    link_hover::Reset();
    // The log file is found in the program's folder.
    QString programFolder = QCoreApplication::applicationDirPath();
    if (!QDir::setCurrent(programFolder))
        services_.reporter.ReportError("main", "Form_Load", ENOENT,
                                       "The program's folder " +
                                           QDir::toNativeSeparators(programFolder).toStdString() +
                                           " cannot be made the current folder.");
    LoadStoredProfiles();
    ReportMissingFolders();
}

void MainWindow::LoadStoredProfiles() {
    // A profile written by hand with a relative folder means it from the
    // program's folder, the current one: it is made absolute here, before a
    // run logs it, so no later reading of the log depends on where that was.
    // The stored line itself is kept as it was written.
    std::vector<Profile> stored = LoadProfiles(services_.store);
    const std::string here = QFile::encodeName(QDir::currentPath()).toStdString();
    for (Profile& p : stored) {
        if (!IsAbsolutePath(p.source)) p.source = AbsolutePath(p.source, here);
        if (!IsAbsolutePath(p.target)) p.target = AbsolutePath(p.target, here);
    }
    workspace_.SetProfiles(std::move(stored));
    profiles_->Reload();
}

void MainWindow::StoreProfiles() {
    WriteProfiles(services_.store, workspace_.profiles());
}

void MainWindow::ReportMissingFolders() {
    for (std::size_t i = 0; i < workspace_.profiles().size(); ++i) {
        try {
            for (const ProfileProblem& missing : workspace_.MissingFolders(i))
                services_.dialogs.Message(this, Q(missing.message));
        } catch (const std::exception& e) {
            services_.reporter.ReportError("main", "checkini", NumberOf(e), e.what());
        }
    }
}

int MainWindow::Highlighted() const {
    // The selection, not the current item: the list makes its first item
    // current when it takes the focus, but nothing is highlighted until chosen.
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

std::vector<std::string> MainWindow::ProfileLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < profiles_->rowCount(); ++i)
        lines.push_back(profiles_->index(i).data().toString().toStdString());
    return lines;
}

std::vector<std::size_t> MainWindow::TickedProfiles() const {
    return profiles_->Ticked();
}

bool MainWindow::IsTicked(int row) const {
    return profiles_->IsTicked(row);
}

void MainWindow::NewClicked() {
    button_hover::PutBack();
    {
        ProfileEditor editor(ProfileEditor::Use::Add, services_, {}, this);
        if (editor.exec() == QDialog::Accepted) profiles_->Append(editor.profile());
    }
    TakeBackFocus();
    StoreProfiles();
}

void MainWindow::TakeBackFocus() {
    // A window manager may give the focus to no window at all when a dialog
    // closes after a question of its own (the editor's "create it?"), and
    // keys would then go nowhere.
    if (isVisible()) activateWindow();
}

void MainWindow::ProfileDoubleClicked() {
    int row = Highlighted();
    if (row < 0) return;
    {
        ProfileEditor editor(ProfileEditor::Use::Change, services_,
                             workspace_.profiles()[static_cast<std::size_t>(row)], this);
        if (editor.exec() == QDialog::Accepted) profiles_->Replace(row, editor.profile());
    }
    TakeBackFocus();
    StoreProfiles();
}

void MainWindow::DeleteClicked() {
    button_hover::PutBack();
    int row = Highlighted();
    if (row < 0) return;
    if (!services_.dialogs.Ask(this, "Are you sure you want to delete this profile?",
                               "Verify Deletion"))
        return;
    profiles_->Remove(row);
    list_->clearSelection();
    StoreProfiles();
}

void MainWindow::GoClicked() {
    if (hooks_.go) hooks_.go(*this);
}

void MainWindow::LogClicked() {
    button_hover::PutBack();
    if (hooks_.viewLog) hooks_.viewLog(*this);
}

void MainWindow::AboutClicked() {
    if (hooks_.showAbout) hooks_.showAbout(*this);
}

void MainWindow::AboutHovered() {
    try {
        ui::LightPair(about_);
    } catch (const std::exception& e) {
        services_.reporter.ReportError("main", "about1_MouseMove", NumberOf(e), e.what());
    }
}

void MainWindow::VisitWebClicked() {
    if (hooks_.openAddress)
        hooks_.openAddress(ProductWebAddress());
    else
        OpenAddress(ProductWebAddress());
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
}

void MainWindow::mouseMoveEvent(QMouseEvent*) {
    button_hover::PutBack();
    link_hover::PutBack();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (hooks_.unloadOthers) hooks_.unloadOthers(*this);
    event->accept();
    emit closed();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick)
        ProfileDoubleClicked();
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        // Return on the list is its double-click.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat()) ProfileDoubleClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace twinmere
