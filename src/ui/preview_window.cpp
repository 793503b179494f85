#include "ui/preview_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <string>
#include <utility>
#include <vector>

#include "engine/run_driver.h"
#include "platform/log_file.h"
#include "platform/posix_file_system.h"
#include "support/hover.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/plan_model.h"
#include "ui/preview_labels.h"
#include "ui/progress_window.h"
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

// A path as the engine takes it: the file system's own bytes.
std::string EnginePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

ActionLabel* Picture(QWidget* parent, const char* name, QRect place, bool hot) {
    auto* picture = new ActionLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setGeometry(place);
    picture->setPixmap(art::DialogButton(hot));
    picture->setCursor(art::HandCursor());
    return picture;
}

ActionLabel* Word(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* word = new ActionLabel(parent);
    word->setObjectName(QString::fromLatin1(name));
    word->setGeometry(place);
    word->setText(text);
    word->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    word->setCursor(art::HandCursor());
    return word;
}

}  // namespace

// The windows of one Begin: this one, the main window and a progress window.
class PreviewWindow::Run : public RunWindows {
public:
    explicit Run(PreviewWindow& preview) : preview_(preview) {}

    void HideMainAndPreview() override {
        preview_.services_.host.HideMain();
        preview_.hide();
    }
    void ShowProgress(std::size_t total) override {
        preview_.progress_ = new ProgressWindow(&preview_);
        preview_.progress_->Start(total);
    }
    RunProgress& Progress() override { return *preview_.progress_; }
    void CloseProgressAndPreview() override {
        if (preview_.progress_) preview_.progress_->Finish();
        preview_.running_ = false;
        preview_.close();
    }
    void ShowMain() override { preview_.services_.host.ShowMain(); }
    void SayFinished() override {
        preview_.services_.dialogs.Message(preview_.parentWidget(),
                                           QStringLiteral("Backup Finished!"));
    }

private:
    PreviewWindow& preview_;
};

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

    model_ = new PlanModel(this);
    lb_ = new QListView(this);
    lb_->setObjectName(QStringLiteral("lb"));
    lb_->setGeometry(ui::TwipsRect(165, 105, 7695, 5730));
    lb_->setFont(SimSun(9));
    lb_->setUniformItemSizes(true);
    // A list box of one column: what is wider than the list is cut at its edge.
    lb_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lb_->setTextElideMode(Qt::ElideNone);
    lb_->setSelectionMode(QAbstractItemView::SingleSelection);
    lb_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lb_->setModel(model_);
    lb_->setAttribute(Qt::WA_NoMousePropagation);

    check1_ = new QCheckBox(QStringLiteral("Backup deleted/overwritten file to :"), this);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setGeometry(ui::TwipsRect(150, 6000, 3345, 285));
    check1_->setChecked(true);
    QPalette systemWindow = check1_->palette();
    systemWindow.setColor(QPalette::Window, systemWindow.color(QPalette::Base));
    systemWindow.setColor(QPalette::WindowText, systemWindow.color(QPalette::Text));
    check1_->setPalette(systemWindow);
    check1_->setAutoFillBackground(true);
    check1_->setAttribute(Qt::WA_NoMousePropagation);

    label4_ = new ActionLabel(this);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->move(ui::TwipsRect(3540, 6060, 0, 0).topLeft());
    label4_->setFont(SimSun(10.5));
    label4_->setCursor(art::HandCursor());

    // Each button: the hot picture beneath, the resting one over it, the word on top.
    ActionLabel* kaishi2 = Picture(this, "kaishi2", ui::TwipsRect(2625, 6480, 1020, 480), true);
    ActionLabel* kaishi1 = Picture(this, "kaishi1", ui::TwipsRect(2625, 6480, 1020, 480), false);
    ActionLabel* label1 = Word(this, "Label1", ui::TwipsRect(2880, 6585, 600, 255), "Begin");
    ActionLabel* quxiao2 = Picture(this, "quxiao2", ui::TwipsRect(4050, 6480, 1020, 480), true);
    ActionLabel* quxiao1 = Picture(this, "quxiao1", ui::TwipsRect(4050, 6480, 1020, 480), false);
    ActionLabel* label2 = Word(this, "Label2", ui::TwipsRect(4290, 6585, 600, 255), "Cancel");

    connect(kaishi1, &ActionLabel::mouseMoved, this,
            [kaishi1, kaishi2] { btn::inbtn(kaishi1, kaishi2); });
    connect(quxiao1, &ActionLabel::mouseMoved, this,
            [quxiao1, quxiao2] { btn::inbtn(quxiao1, quxiao2); });
    connect(label4_, &ActionLabel::mouseMoved, this, [this] { activelabel::inlb(label4_); });
    connect(kaishi2, &ActionLabel::clicked, this, &PreviewWindow::Begin);
    connect(label1, &ActionLabel::clicked, this, &PreviewWindow::Begin);
    connect(quxiao2, &ActionLabel::clicked, this, &QWidget::close);
    connect(label2, &ActionLabel::clicked, this, &QWidget::close);
    connect(label4_, &ActionLabel::clicked, this, &PreviewWindow::Label4_Click);

    activelabel::init();
    activelabel::Paint(label4_, activelabel::NormalColour());
    label4_->setText(services_.backupFolders.Load());
    label4_->adjustSize();
}

PreviewWindow* PreviewWindow::Go(QPointer<PreviewWindow>& preview, const PreviewServices& services,
                                 QWidget* owner) {
    // A closed window may linger until its deletion comes round; it is done all the same.
    if (!preview || preview->closed_) preview = new PreviewWindow(services, owner);
    preview->show();
    preview->raise();
    preview->activateWindow();
    preview->addtolist();
    return preview;
}

const Plan& PreviewWindow::plan() const {
    return model_->plan();
}

void PreviewWindow::addtolist() {
    if (running_) return;  // the plan is being carried out
    const std::vector<ProfileRow> rows = services_.host.ProfileRows();
    const std::string backupFolder = EnginePath(label4_->text());
    PosixFileSystem own;
    FileSystem& fs = services_.fileSystem ? *services_.fileSystem : own;
    model_->Rebuild(
        [&](Plan& plan) { twinmere::addtolist(fs, services_.reporter, rows, backupFolder, plan); });
}

void PreviewWindow::Begin() {
    if (running_) return;
    running_ = true;
    PosixFileSystem own;
    FileSystem& fs = services_.fileSystem ? *services_.fileSystem : own;
    FileLogSink log(services_.logFilePath);
    Run windows(*this);
    const BeginChoices choices{EnginePath(label4_->text()), check1_->isChecked()};
    twinmere::Begin(fs, services_.reporter, model_->plan(), windows, log, choices);
    running_ = false;
}

void PreviewWindow::Label4_Click() {
    const QString chosen = GetDir(services_.dialogs, services_.reporter, this,
                                  QStringLiteral("Please select a folder :"));
    if (chosen.isEmpty()) return;  // cancelled: the old folder stays
    label4_->setText(chosen);
    label4_->adjustSize();
    services_.backupFolders.Save(chosen);
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, background_);
}

void PreviewWindow::mouseMoveEvent(QMouseEvent*) {
    btn::outbtn();
    activelabel::outlb();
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
    event->accept();
}

}  // namespace twinmere
