// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The profile editor: "addfolder" (Backup Profile Definition) makes a new
// profile, "chgfolder" (Change Backup Profile) changes the highlighted one.
// One layout, two uses. OK checks both folders, offers to create a missing
// target and composes the profile line; the main window then appends it or
// puts it in place of the one it changed. Return presses OK (unless the focus
// is on Cancel or a link, which take it), Escape Cancel.

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <array>
#include <memory>

#include "model/profile.h"
#include "ui/event_label.h"
#include "ui/window_services.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace twinmere {

class ProfileEditor : public QDialog {
    Q_OBJECT
public:
    enum class Use { Add, Change };

    // Loads at once. For Change, `changing` is the profile to read back into the dialog.
    ProfileEditor(Use use, const WindowServices& services, const Profile& changing = {},
                  QWidget* parent = nullptr);
    ~ProfileEditor() override;

    // The profile the dialog makes once OK has succeeded.
    const Profile& profile() const { return profile_; }

    // Client sizes: collapsed ends where the "Detail" panel begins.
    static constexpr int kWidth = 373;
    static constexpr int kCollapsedHeight = 253;
    static constexpr int kExpandedHeight = 427;

    // The messages of OK's checks that a profile line could not hold.
    static const char* const kSourceHasBar;
    static const char* const kTargetHasBar;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    void Load();
    void ReadBack(const Profile& profile);
    void BackupChosen();
    void SynchronizeChosen();
    void CustomizeChosen();
    void ShowHideClicked();
    void PickSourceClicked();
    void PickTargetClicked();
    void OK();
    void EnableOptions();
    void DisableOptions();
    void SetExpanded(bool expanded);
    void SelectOptions(const ProfileOptions& options);
    ProfileOptions SelectedOptions() const;
    Mode SelectedMode() const;
    void Inform(const QString& text);

    Use use_;
    WindowServices services_;
    std::unique_ptr<FileSystem> fs_;
    Profile profile_;
    QPixmap background_;

    QLineEdit* source_ = nullptr;           // label3
    QLineEdit* target_ = nullptr;           // label4
    std::array<QRadioButton*, 3> modes_{};  // op_1, op_2, op_3
    // options_[k][0] is the first value of option k (opK_1), [1] the second (opK_2).
    std::array<std::array<QRadioButton*, 2>, 4> options_{};
    std::array<QGroupBox*, 4> frames_{};  // Frame1 to Frame4
    ui::EventLabel* showHide_ = nullptr;  // Label10
};

}  // namespace twinmere
