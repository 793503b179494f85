// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/deletions.h"
#include "engine/workspace.h"
#include "platform/log_file.h"
#include "platform/settings_store.h"
#include "support/hover.h"
#include "ui/accessibility.h"
#include "ui/artwork.h"
#include "ui/cut_entry_tips.h"
#include "ui/dialogs.h"
#include "ui/event_label.h"
#include "ui/plan_model.h"
#include "ui/progress_window.h"
#include "ui/run_off_thread.h"
#include "ui/show_dir.h"
#include "ui/twips.h"

namespace twinmere {

namespace {

// SimSun sets Latin text at a fixed pitch, which lines up the padded kind
// names of the entries; where it is missing, a fixed-pitch face stands in.
QFont SimSun(qreal points) {
    QFont font = ui::DesignFont("SimSun", points);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// A path as the engine takes it: the file system's own bytes, and back.
std::string EnginePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
QString ShownPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The word lying on a dialog button, which takes the same click.
ui::EventLabel* Word(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* word = new ui::EventLabel(parent);
    word->setObjectName(QString::fromLatin1(name));
    word->setGeometry(place);
    word->setText(text);
    word->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    word->setCursor(art::HandCursor());
    return word;
}

// A heading and one line for each of the first ten items, the rest
// counted: a message box stays readable however many there are.
template <class Item, class Line>
QString NamedList(const QString& heading, const std::vector<Item>& items, Line line) {
    constexpr std::size_t kNamed = 10;
    QString text = heading;
    for (std::size_t i = 0; i < items.size() && i < kNamed; ++i)
        text += QLatin1Char('\n') + line(items[i]);
    if (items.size() > kNamed) text += QStringLiteral("\n(and %1 more)").arg(items.size() - kNamed);
    return text;
}

// What a run warned of, told once at its end: data kept, but a file system
// that could not keep an item's permission bits, times or owner. The next
// run would meet them again, so the first few are named and the rest counted.
QString WarningsText(const std::vector<std::string>& warnings) {
    return NamedList(QStringLiteral("The run kept all data, with warnings:"), warnings, ShownPath);
}

// The source items the plan leaves alone because the target cannot take
// their names, told once, before the user ticks anything.
QString LeftAloneText(const std::vector<Plan::LeftAlone>& items) {
    return NamedList(QStringLiteral("These items of the source are left alone, as the target "
                                    "cannot take their names:"),
                     items, [](const Plan::LeftAlone& item) {
                         return ShownPath(item.path) + QStringLiteral(": ") +
                                QString::fromStdString(item.reason);
                     });
}

// Pipes, sockets and devices on either side, which a run leaves as they are.
QString SpecialsText(const std::vector<std::string>& paths) {
    return NamedList(QStringLiteral("These pipes, sockets and devices are neither copied nor "
                                    "deleted; they are left as they are:"),
                     paths, ShownPath);
}

}  // namespace

PreviewWindow::PreviewWindow(PreviewServices services, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      services_(std::move(services)),
      background_(art::PreviewBackground()) {
    setObjectName(QStringLiteral("gogogo"));
    setWindowTitle(QStringLiteral("Go!Go!Go!"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setFixedSize(ui::TwipsRect(0, 0, 8010, 7095).size());
    setFont(ui::DesignFont("Times New Roman", 10.5));
    setMouseTracking(true);

    ui::InstallAccessibleInterfaces();  // before the list, which keeps its first interface
    model_ = new PlanModel(services_.workspace.plan(), this);
    planList_ = new QListView(this);
    planList_->setObjectName(QStringLiteral("lb"));
    planList_->setGeometry(ui::TwipsRect(165, 105, 7695, 5730));
    planList_->setFont(SimSun(9));
    planList_->setUniformItemSizes(true);
    // A list box of one column: what is wider than the list is cut at its edge.
    planList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    planList_->setTextElideMode(Qt::ElideNone);
    planList_->setSelectionMode(QAbstractItemView::SingleSelection);
    planList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    planList_->setModel(model_);
    ui::AnnounceTicks(planList_);
    tips_ = new ui::CutEntryTips(planList_);
    planList_->setItemDelegate(tips_);
    planList_->setAttribute(Qt::WA_NoMousePropagation);
    planList_->installEventFilter(this);
    planList_->setAccessibleName(QStringLiteral("Plan"));
    planList_->setAccessibleDescription(QStringLiteral(
        "Ticked entries are carried out by Begin. Space ticks or unticks the current entry, "
        "Ctrl+A ticks all, Ctrl+Shift+A unticks all, Left and Right scroll sideways."));

    backupSwitch_ = new QCheckBox(QStringLiteral("Backup deleted/overwritten file to :"), this);
    backupSwitch_->setObjectName(QStringLiteral("Check1"));
    backupSwitch_->setGeometry(ui::TwipsRect(150, 6000, 3345, 285));
    backupSwitch_->setChecked(true);
    QPalette systemWindow = backupSwitch_->palette();
    systemWindow.setColor(QPalette::Window, systemWindow.color(QPalette::Base));
    systemWindow.setColor(QPalette::WindowText, systemWindow.color(QPalette::Text));
    backupSwitch_->setPalette(systemWindow);
    // A check box fills with the button colour unless told otherwise.
    backupSwitch_->setBackgroundRole(QPalette::Window);
    backupSwitch_->setAutoFillBackground(true);
    backupSwitch_->setAttribute(Qt::WA_NoMousePropagation);

    backupFolderLink_ = new ui::EventLabel(this);
    backupFolderLink_->setObjectName(QStringLiteral("Label4"));
    backupFolderLink_->move(ui::TwipsRect(3540, 6060, 0, 0).topLeft());
    backupFolderLink_->setFont(SimSun(10.5));
    backupFolderLink_->setCursor(art::HandCursor());
    ui::ActAsLink(backupFolderLink_);
    backupFolderLink_->setAccessibleDescription(QStringLiteral("Choose the backup folder"));

    // Each button: the hot picture beneath, the resting one over it, the word on top.
    const QPixmap resting = art::DialogButton(false), hot = art::DialogButton(true);
    ui::PicturePair begin =
        ui::MakePicturePair(this, "kaishi", ui::TwipsRect(2625, 6480, 1020, 480), resting, hot);
    ui::EventLabel* label1 = Word(this, "Label1", ui::TwipsRect(2880, 6585, 600, 255), "Begin");
    ui::PicturePair cancel =
        ui::MakePicturePair(this, "quxiao", ui::TwipsRect(4050, 6480, 1020, 480), resting, hot);
    ui::EventLabel* label2 = Word(this, "Label2", ui::TwipsRect(4290, 6585, 600, 255), "Cancel");

    ui::SwapOnHover(begin);
    ui::SwapOnHover(cancel);
    ui::DescribeButton(begin, QStringLiteral("Begin"),
                       QStringLiteral("Carry out the ticked entries"));
    ui::DescribeButton(cancel, QStringLiteral("Cancel"),
                       QStringLiteral("Close without carrying anything out (Escape)"));
    label1->setAccessibleDescription(begin.hot->accessibleDescription());
    label2->setAccessibleDescription(cancel.hot->accessibleDescription());
    connect(begin.hot, &ui::EventLabel::clicked, this, &PreviewWindow::Begin);
    connect(label1, &ui::EventLabel::clicked, this, &PreviewWindow::Begin);
    connect(cancel.hot, &ui::EventLabel::clicked, this, &QWidget::close);
    connect(label2, &ui::EventLabel::clicked, this, &QWidget::close);
    connect(backupFolderLink_, &ui::EventLabel::clicked, this, &PreviewWindow::BackupFolderClicked);

    // The reading order; the focus starts in the list.
    QWidget* order[] = {planList_, backupSwitch_, backupFolderLink_, begin.hot, cancel.hot};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    planList_->setFocus();
    BindKeys();

    link_hover::Reset();
    link_hover::Paint(backupFolderLink_, link_hover::NormalColour());
    services_.workspace.SetBackupFolder(EnginePath(services_.backupFolders.Load()));
    ShowBackupFolder();
}

void PreviewWindow::BindKeys() {
    // Return has no binding: only Begin's own Return, with the focus on it, starts a run.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this), &QShortcut::activated, this,
            [this] { model_->SetAllTicked(true); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), this),
            &QShortcut::activated, this, [this] { model_->SetAllTicked(false); });
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != planList_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Left and Right scroll the entries sideways, to read what runs past the edge.
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    ScrollSideways(key->key() == Qt::Key_Right ? 1 : -1);
    return true;
}

PreviewWindow* PreviewWindow::Go(QPointer<PreviewWindow>& preview, const PreviewServices& services,
                                 QWidget* owner) {
    // A closed window may linger until its deletion comes round; it is done all the same.
    if (!preview || preview->closed_) preview = new PreviewWindow(services, owner);
    preview->show();
    preview->raise();
    preview->activateWindow();
    preview->BuildPlan();
    return preview;
}

const Plan& PreviewWindow::plan() const {
    return services_.workspace.plan();
}

void PreviewWindow::BuildPlan() {
    if (running_) return;  // the plan is being carried out
    const std::vector<std::size_t> ticked = services_.host.TickedProfiles();
    // The folders are held from Go until the window closes, so no other run
    // changes them between the plan shown and Begin. Where another run holds
    // one, the plan is still shown, and Begin is refused as before.
    if (Status held = services_.workspace.HoldFolders(ticked, false); !held.ok())
        services_.reporter.ReportError("gogogo", "addtolist", held.number, held.Describe());
    model_->Rebuild([&] { services_.workspace.BuildPlan(ticked); });
    QStringList told;
    if (!plan().leftAlone().empty()) told << LeftAloneText(plan().leftAlone());
    if (!plan().specials().empty()) told << SpecialsText(plan().specials());
    if (!told.isEmpty())
        services_.dialogs.Message(this, told.join(QStringLiteral("\n\n")), {},
                                  BoxIcon::Information);
}

bool PreviewWindow::EmptyingConfirmed() {
    const std::vector<EmptySource> empty = services_.workspace.EmptySources();
    if (empty.empty()) return true;
    return services_.dialogs.AskWithNoAsDefault(this,
                                                QString::fromStdString(EmptySourceQuestion(empty)));
}

void PreviewWindow::Begin() {
    if (running_) return;
    if (!EmptyingConfirmed()) return;
    // A plan deleting more than the user's limit (engine/deletions.h) is asked about first.
    const std::string many =
        DeletionQuestion(CountDeletions(services_.workspace),
                         ConfirmDeletionsOver(SettingsStore().Get(kLimitsSection, kMaxDeleteKey)));
    if (!many.empty() && !services_.dialogs.Ask(this, QString::fromStdString(many))) return;
    running_ = true;
    services_.host.HideMain();
    hide();
    progress_ = new ProgressWindow(this);
    progress_->Start(plan().TickedCount());
    const std::string logPath = QFile::encodeName(services_.logFilePath).toStdString();
    FileLogSink log(logPath);
    FileJournalSink journal(logPath);
    const Workspace::RunRequest request{backupSwitch_->isChecked()};
    ui::ObserverOnUiThread shown(*progress_, progress_);
    const RunOutcome outcome = ui::CarryOutOffThread(
        [&] { return services_.workspace.Run(log, shown, request, &journal); });
    std::vector<std::string> warnings;
    if (progress_) {
        warnings = progress_->warnings();
        progress_->Finish();
    }
    running_ = false;
    close();
    services_.host.ShowMain();
    // A run refused because another holds its folders did nothing: the
    // report said why, and there is nothing finished to tell of.
    if (!outcome.refused.ok()) return;
    if (!warnings.empty())
        services_.dialogs.Message(parentWidget(), WarningsText(warnings), {}, BoxIcon::Information);
    services_.dialogs.Message(parentWidget(), QStringLiteral("Backup Finished!"));
}

void PreviewWindow::ScrollSideways(int direction) {
    // The entries move, not the view: a list view scrolled sideways paints
    // nothing past the width it measured its entries by, and would show
    // blank rows where the long entries go on.
    const int step = 8 * planList_->fontMetrics().averageCharWidth();  // a few characters
    const int shift = tips_->sideShift();
    if (direction < 0) {
        tips_->SetSideShift(std::max(0, shift - step));
    } else {
        const int rows = model_->rowCount();
        const QRect view = planList_->viewport()->rect();
        const int x = planList_->visualRect(model_->index(0, 0)).left() + 1;
        const QModelIndex top = planList_->indexAt(QPoint(x, view.top() + 1));
        const QModelIndex bottom = planList_->indexAt(QPoint(x, view.bottom() - 1));
        const int last = bottom.isValid() ? bottom.row() : rows - 1;
        int overhang = 0;  // how far the widest entry on view runs past the right edge
        for (int row = top.isValid() ? top.row() : 0; row <= last && row < rows; ++row) {
            const QModelIndex index = model_->index(row, 0);
            const int right = tips_->TextPlace(planList_, index, index.data().toString()).right();
            overhang = std::max(overhang, right - view.right());
        }
        // A few pixels of room after the end, as the entry's own margin.
        if (overhang > 0) tips_->SetSideShift(shift + std::min(step, overhang + 4));
    }
    planList_->viewport()->update();
}

void PreviewWindow::ShowBackupFolder() {
    backupFolderLink_->setText(ShownPath(services_.workspace.backupFolder()));
    backupFolderLink_->adjustSize();
    backupFolderLink_->setAccessibleName(QStringLiteral("Backup folder: ") +
                                         backupFolderLink_->text());
}

void PreviewWindow::BackupFolderClicked() {
    const QString chosen =
        ChooseFolder(services_.dialogs, services_.reporter, this,
                     QStringLiteral("Please select a folder :"), backupFolderLink_->text());
    if (chosen.isEmpty()) return;  // cancelled: the old folder stays
    // The plan keeps out the backup folder it was built for: a new one needs a new plan.
    model_->Rebuild([&] {
        services_.workspace.SetBackupFolder(EnginePath(chosen));
        services_.workspace.RebuildPlan();
    });
    ShowBackupFolder();
    services_.backupFolders.Save(chosen);
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, background_);
}

void PreviewWindow::mouseMoveEvent(QMouseEvent*) {
    button_hover::PutBack();
    link_hover::PutBack();
}

void PreviewWindow::showEvent(QShowEvent*) {
    if (placed_) return;
    placed_ = true;
    CentreOverOwner();
}

void PreviewWindow::CentreOverOwner() {
    QRect over;
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        over = owner->frameGeometry();
    else if (QScreen* screen = this->screen())
        over = screen->geometry();
    // move() places the frame, so the frame is what is centred.
    const QRect frame(QPoint(0, 0), frameGeometry().size());
    if (over.isValid()) move(over.center() - frame.center());
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // Only the end of Begin closes the window while a run is under way.
    if (running_) {
        event->ignore();
        return;
    }
    closed_ = true;
    services_.workspace.ReleaseFolders();
    event->accept();
}

}  // namespace twinmere
