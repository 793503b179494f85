// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/profile_editor.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionGroupBox>
#include <exception>
#include <initializer_list>
#include <system_error>
#include <vector>

#include "engine/folder_checks.h"
#include "model/path_names.h"
#include "support/hover.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/show_dir.h"
#include "ui/twips.h"

namespace twinmere {

using ui::Px;
using ui::TwipsRect;

const char* const ProfileEditor::kSourceHasBar = "Source Folder Cannot Contain \"|\"!";
const char* const ProfileEditor::kTargetHasBar = "Target Folder Cannot Contain \"|\"!";

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
// The darker of the two stripe colours, for the rows the picture does not reach.
const QColor kNavy(0x00, 0x0F, 0x5F);

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A box shows the start of its text, as after typing Home.
void SetBoxText(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}

// Trims spaces only: a tab is part of the path.
QString TrimSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.mid(begin, end - begin);
}

void PaintWhite(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kWhite);
    palette.setColor(QPalette::Button, kWhite);  // a button fills with this
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Makes `buttons` one group whose Tab stop is its selected button, as in the
// platform's own dialogs; the arrow keys move and select within it. (Left to
// themselves, buttons that share a parent form one group with every button
// below that parent, so the frames' buttons would drop out of the Tab order.)
void GroupForTab(QWidget* owner, std::initializer_list<QRadioButton*> buttons) {
    auto* group = new QButtonGroup(owner);
    for (QRadioButton* button : buttons)
        group->addButton(button);
    auto stopAtSelected = [group] {
        for (QAbstractButton* button : group->buttons())
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    QObject::connect(group, &QButtonGroup::buttonToggled, group, stopAtSelected);
    stopAtSelected();
}

// A frame whose inside is white all over: the style's own frame would tint
// it, leaving a paler box around each white option button.
class WhiteFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        QGroupBox::paintEvent(event);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        // The style draws its border a few pixels outside the contents; all
        // within the border line is made white.
        const QRect contents = style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxContents, this);
        QPainter(this).fillRect(contents.adjusted(-1, -1, 2, 2), Qt::white);
    }
};

QRadioButton* OptionButton(QWidget* parent, const char* name, const char* caption,
                           const QRect& place) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    PaintWhite(button);
    return button;
}

}  // namespace

ProfileEditor::ProfileEditor(Use use, const WindowServices& services, const Profile& changing,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      use_(use),
      services_(services),
      background_(art::EditorBackground()) {
    const bool add = use == Use::Add;
    setObjectName(add ? "addfolder" : "chgfolder");
    setWindowTitle(add ? "Backup Profile Definition" : "Change Backup Profile");
    setFont(ui::DesignFont("Times New Roman", 10.5));
    setFixedSize(kWidth, kCollapsedHeight);
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kNavy);
    setPalette(palette);
    BuildControls();
    if (add) {
        try {
            Load();
        } catch (const std::exception& e) {
            auto* system = dynamic_cast<const std::system_error*>(&e);
            services_.reporter.ReportError("addfolder", "Form_load",
                                           system ? system->code().value() : 0, e.what());
        }
    } else {
        Load();
        ReadBack(changing);
    }
}

ProfileEditor::~ProfileEditor() = default;

void ProfileEditor::BuildControls() {
    // chgfolder's OK and Cancel stand 240 twips further right.
    const int shift = use_ == Use::Add ? 0 : 240;

    auto* sourceCaption = new QLabel("Source Folder :", this);
    sourceCaption->setObjectName("Label1");
    ui::PlaceLabel(sourceCaption, TwipsRect(840, 645, 1395, 225));
    auto* targetCaption = new QLabel("Target Folder :", this);
    targetCaption->setObjectName("Label2");
    ui::PlaceLabel(targetCaption, TwipsRect(825, 1140, 1515, 300));

    auto box = [this](const char* name, const QRect& place) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setGeometry(place);
        edit->setFont(ui::DesignFont("SimSun", 10.5));
        return edit;
    };
    source_ = box("label3", TwipsRect(2280, 630, 2400, 330));
    target_ = box("label4", TwipsRect(2280, 1095, 2400, 330));

    const QFont small = ui::DesignFont("Times New Roman", 9);
    ui::EventLabel* pickSource =
        ui::MakeLinkLabel(this, "Label5", "Select", TwipsRect(4830, 735, 540, 225), small);
    ui::EventLabel* pickTarget =
        ui::MakeLinkLabel(this, "Label6", "Select", TwipsRect(4830, 1215, 555, 225), small);
    // Two links of one word: a screen reader tells them apart by these.
    pickSource->setAccessibleName(QStringLiteral("Select source folder"));
    pickTarget->setAccessibleName(QStringLiteral("Select target folder"));
    connect(pickSource, &ui::EventLabel::clicked, this, &ProfileEditor::PickSourceClicked);
    connect(pickTarget, &ui::EventLabel::clicked, this, &ProfileEditor::PickTargetClicked);

    auto icon = [this](const char* name, const QRect& place, const QPixmap& picture,
                       const char* says) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setGeometry(place);
        label->setPixmap(picture);
        label->setAccessibleName(says);
    };
    icon("Image1", TwipsRect(195, 465, 480, 480), art::FolderWithPictureIcon(), "Source folder");
    icon("Image2", TwipsRect(225, 1020, 480, 480), art::FolderWithFilmIcon(), "Target folder");
    source_->setAccessibleName("Source Folder");
    target_->setAccessibleName("Target Folder");
    source_->setAccessibleDescription("The folder whose contents are copied");
    target_->setAccessibleDescription("The folder made like the source folder");
    pickSource->setAccessibleDescription("Choose the source folder in a folder browser");
    pickTarget->setAccessibleDescription("Choose the target folder in a folder browser");

    modes_[0] = OptionButton(this, "op_1", "Backup", TwipsRect(240, 2730, 975, 240));
    modes_[1] = OptionButton(this, "op_2", "Synchronize", TwipsRect(2085, 2730, 1470, 240));
    modes_[2] = OptionButton(this, "op_3", "Customize", TwipsRect(4005, 2730, 1260, 240));
    modes_[0]->setChecked(true);
    GroupForTab(this, {modes_[0], modes_[1], modes_[2]});
    // A mode acts when its button becomes selected, by the user or by reading a profile back.
    connect(modes_[0], &QRadioButton::toggled, this, [this](bool on) {
        if (on) BackupChosen();
    });
    connect(modes_[1], &QRadioButton::toggled, this, [this](bool on) {
        if (on) SynchronizeChosen();
    });
    connect(modes_[2], &QRadioButton::toggled, this, [this](bool on) {
        if (on) CustomizeChosen();
    });

    const QPixmap resting = art::DialogButton(false), hot = art::DialogButton(true);
    ui::PicturePair ok = ui::MakePicturePair(
        this, "queding", TwipsRect(1275 + shift, 3240, 1020, 480), resting, hot);
    ui::PicturePair cancel =
        ui::MakePicturePair(this, "quxiao", TwipsRect(2730 + shift, 3240, 1020, 480), resting, hot);
    ui::SwapOnHover(ok);
    ui::SwapOnHover(cancel);
    auto word = [this](const char* name, const char* text, const QRect& place) {
        auto* label = new ui::EventLabel(this);
        label->setObjectName(name);
        label->setText(text);
        label->setCursor(art::HandCursor());
        ui::PlaceLabel(label, place);
        return label;
    };
    ui::EventLabel* okWord = word("Label11", "OK", TwipsRect(1620 + shift, 3375, 345, 240));
    ui::EventLabel* cancelWord = word("Label12", "Cancel", TwipsRect(2955 + shift, 3375, 615, 255));
    ui::DescribeButton(ok, "OK", "Check both folders and keep the profile (Return)");
    ui::DescribeButton(cancel, "Cancel", "Close without keeping the profile (Escape)");
    okWord->setAccessibleDescription(ok.hot->accessibleDescription());
    cancelWord->setAccessibleDescription(cancel.hot->accessibleDescription());
    connect(ok.hot, &ui::EventLabel::clicked, this, &ProfileEditor::OK);
    connect(okWord, &ui::EventLabel::clicked, this, &ProfileEditor::OK);
    connect(cancel.hot, &ui::EventLabel::clicked, this, &ProfileEditor::reject);
    connect(cancelWord, &ui::EventLabel::clicked, this, &ProfileEditor::reject);

    showHide_ = ui::MakeLinkLabel(this, "Label10", QString::fromUtf8("↓Show"),
                                  TwipsRect(4590, 3375, 870, 255), font());
    showHide_->setAccessibleName("Show");
    showHide_->setAccessibleDescription("Show or hide the options of the backup method");
    connect(showHide_, &ui::EventLabel::clicked, this, &ProfileEditor::ShowHideClicked);

    struct FrameLayout {
        const char* name;
        const char* caption;
        QRect place;
        const char* first;
        const char* firstCaption;
        QRect firstPlace;
        const char* second;
        const char* secondCaption;
        QRect secondPlace;
    };
    const FrameLayout frames[4] = {
        {"Frame1", "Direction", TwipsRect(360, 4260, 2055, 960), "op1_1", "Single",
         TwipsRect(360, 330, 1305, 210), "op1_2", "Double", TwipsRect(360, 600, 1245, 225)},
        {"Frame2", "Overwrite", TwipsRect(3000, 4275, 2055, 960), "op2_1", "Directly",
         TwipsRect(360, 315, 1530, 225), "op2_2", "Only Older", TwipsRect(360, 615, 1425, 210)},
        {"Frame3", "Target's lacking", TwipsRect(360, 5280, 2085, 960), "op3_1", "Copy",
         TwipsRect(360, 360, 1275, 210), "op3_2", "Ignore", TwipsRect(360, 600, 1500, 300)},
        {"Frame4", "Target's excess", TwipsRect(3000, 5280, 2055, 960), "op4_1", "Delete",
         TwipsRect(360, 360, 1440, 240), "op4_2", "Ignore", TwipsRect(360, 600, 1440, 270)},
    };
    for (int k = 0; k < 4; ++k) {
        const FrameLayout& f = frames[k];
        auto* frame = new WhiteFrame(f.caption, this);
        frame->setObjectName(f.name);
        frame->setGeometry(f.place);
        PaintWhite(frame);
        frame->setVisible(false);  // the window opens collapsed
        frames_[k] = frame;
        options_[k][0] = OptionButton(frame, f.first, f.firstCaption, f.firstPlace);
        options_[k][1] = OptionButton(frame, f.second, f.secondCaption, f.secondPlace);
        options_[k][0]->setChecked(true);
        GroupForTab(frame, {options_[k][0], options_[k][1]});
    }
    DisableOptions();

    // The reading order: the folders with their links, the modes, OK,
    // Cancel, the link, then the options frame by frame.
    std::vector<QWidget*> order = {source_,   pickSource, target_, pickTarget, modes_[0],
                                   modes_[1], modes_[2],  ok.hot,  cancel.hot, showHide_};
    for (const auto& frame : options_)
        order.insert(order.end(), frame.begin(), frame.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The focus starts in the source box, the first of the order. Not set
    // here: a dialog that opens with a focus widget already chosen hands it
    // the focus as if by Tab, which would select the box's whole text.

    // A control's own mouse moves never reach the window's background.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ui::StopMovesAt(child);
}

void ProfileEditor::Load() {
    fs_ = services_.makeFileSystem();
    // Horizontally centred, and 500 twips above the vertical centre, by the
    // window's outer height when collapsed.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const int outerHeight = Px(4170);
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - outerHeight) / 2 - Px(500));
    }
    link_hover::Reset();
}

void ProfileEditor::ReadBack(const Profile& profile) {
    SetBoxText(source_, Q(profile.source));
    SetBoxText(target_, Q(profile.target));
    if (!profile.mode) return;  // an unknown marker: the initial Backup state stays
    switch (*profile.mode) {
        case Mode::Backup:
            BackupChosen();
            break;
        case Mode::Synchronize:
            modes_[1]->setChecked(true);
            break;
        case Mode::Customize:
            modes_[2]->setChecked(true);
            SelectOptions(OptionsShownFor(profile));
            break;
    }
}

void ProfileEditor::BackupChosen() {
    SelectOptions(PresetOptions(Mode::Backup));
    DisableOptions();
}

void ProfileEditor::SynchronizeChosen() {
    SelectOptions(PresetOptions(Mode::Synchronize));
    DisableOptions();
}

void ProfileEditor::CustomizeChosen() {
    EnableOptions();
    SelectOptions(PresetOptions(Mode::Customize, SelectedOptions()));
    options_[0][0]->setEnabled(false);
    options_[0][1]->setEnabled(false);
    SetExpanded(true);
}

void ProfileEditor::ShowHideClicked() {
    SetExpanded(height() == kCollapsedHeight);
}

void ProfileEditor::SetExpanded(bool expanded) {
    setFixedSize(kWidth, expanded ? kExpandedHeight : kCollapsedHeight);
    showHide_->setText(QString::fromUtf8(expanded ? "↑Hide" : "↓Show"));
    showHide_->setAccessibleName(expanded ? "Hide" : "Show");
    // Below the collapsed window's edge the frames cannot be seen, so Tab must not reach them.
    for (QGroupBox* frame : frames_)
        frame->setVisible(expanded);
}

void ProfileEditor::PickSourceClicked() {
    SetBoxText(source_, ChooseFolder(services_.dialogs, services_.reporter, this,
                                     "Please select source folder:", source_->text()));
}

void ProfileEditor::PickTargetClicked() {
    SetBoxText(target_, ChooseFolder(services_.dialogs, services_.reporter, this,
                                     "Please select target folder:", target_->text()));
}

void ProfileEditor::EnableOptions() {
    for (int value = 0; value < 2; ++value)
        for (int k = 0; k < 4; ++k)
            options_[k][value]->setEnabled(true);
}

void ProfileEditor::DisableOptions() {
    for (int value = 0; value < 2; ++value)
        for (int k = 0; k < 4; ++k)
            options_[k][value]->setEnabled(false);
}

void ProfileEditor::SelectOptions(const ProfileOptions& options) {
    for (int k = 0; k < 4; ++k)
        options_[k][options.second[k] ? 1 : 0]->setChecked(true);
}

ProfileOptions ProfileEditor::SelectedOptions() const {
    ProfileOptions options;
    for (int k = 0; k < 4; ++k)
        options.second[k] = !options_[k][0]->isChecked();
    return options;
}

Mode ProfileEditor::SelectedMode() const {
    if (modes_[2]->isChecked()) return Mode::Customize;
    if (modes_[1]->isChecked()) return Mode::Synchronize;
    return Mode::Backup;
}

void ProfileEditor::Inform(const QString& text) {
    services_.dialogs.Message(this, text, {}, BoxIcon::Information);
}

void ProfileEditor::OK() {
    if (!fs_) fs_ = services_.makeFileSystem();
    source_->setText(TrimSpaces(source_->text()));
    const std::string source = source_->text().toStdString();
    if (source.empty()) return Inform("No Source Folder!");
    if (!IsStorablePath(source)) return Inform(kSourceHasBar);
    if (!fs_->FolderExists(source)) return Inform("Source Folder Not Exists!");

    target_->setText(TrimSpaces(target_->text()));
    std::string target = target_->text().toStdString();
    if (target.empty()) return Inform("No Target Folder!");
    if (!IsStorablePath(target)) return Inform(kTargetHasBar);
    // Checked before a missing target is offered for creation, so that no
    // folder is made for a profile that would be refused.
    if (std::optional<std::string> nested = NestingProblem(*fs_, source, target))
        return Inform(Q(*nested));

    if (!fs_->FolderExists(target)) {
        if (!services_.dialogs.Ask(this, "Target Folder Not Exists! Do you want to create it?"))
            return;
        Result<std::string> created = fs_->CreateFolder(target);
        if (!created.ok() || !fs_->FolderExists(created.value)) {
            services_.dialogs.Message(this, "Can't create folder: " + target_->text());
            return;
        }
        target = created.value;
        target_->setText(Q(target));
    }

    profile_ = Profile{source, target, SelectedMode(), SelectedOptions(), {}};
    accept();
}

void ProfileEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
}

void ProfileEditor::mouseMoveEvent(QMouseEvent*) {
    link_hover::PutBack();
    button_hover::PutBack();
}

void ProfileEditor::keyPressEvent(QKeyEvent* event) {
    // Return presses OK wherever the focus is, except on a button or link of
    // its own, which takes the key itself (Cancel cancels, Select selects).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (!event->isAutoRepeat()) OK();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape cancels
}

void ProfileEditor::done(int result) {
    fs_.reset();
    QDialog::done(result);
}

}  // namespace twinmere
