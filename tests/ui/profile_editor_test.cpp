// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/profile_editor.h"
#include "engine/folder_checks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "model/profile.h"
#include "support/hover.h"
#include "ui/event_label.h"
#include "ui_test_support.h"

namespace twinmere {
namespace {

using testing::Shown;
using testing::TempDir;
using Use = ProfileEditor::Use;

const QString kInfoTitle;  // no title of its own: the application's

// Each test gets a fresh temporary folder holding "src" and "dst", plus a set of test services
// whose fake dialogs record every box shown and whose reporter collects error reports. The tests
// check these records after driving the editor by clicks and typed text.
class ProfileEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears button-hover state that is kept outside any one editor, so a button hovered in
        // one test cannot carry into the next.
        button_hover::Reset();
        // "src" and "dst" exist before every test, so cases that use them pass the existence
        // checks; cases that need a missing folder use other names such as "new" or "nowhere".
        testing::MakeFolder(dir / "src");
        testing::MakeFolder(dir / "dst");
    }

    // For Change, `line` is the stored line of the profile to change.
    std::unique_ptr<ProfileEditor> Open(Use use = Use::Add, const QString& line = {}) {
        // For Add the default empty line is parsed into the profile handed to the editor, so Add
        // and Change share one constructor path.
        auto editor =
            std::make_unique<ProfileEditor>(use, t.services, ProfileFromLine(line.toStdString()));
        // Showing the editor lets the tests use isVisible to tell whether OK or Cancel closed it,
        // and gives it its on-screen size and placement.
        editor->show();
        return editor;
    }
    // The line of the profile OK made, or nothing while OK has not succeeded.
    static QString Made(ProfileEditor* editor) {
        // result becomes Accepted only once OK has passed every check. A refused, cancelled or
        // still-open editor therefore yields an empty string, which the tests test with isEmpty.
        if (editor->result() != QDialog::Accepted) return {};
        return QString::fromStdString(ProfileLine(editor->profile()));
    }

    // Looks up a child by object name, with QWidget as the default type. A missing child is
    // recorded as a failure naming it, but the null pointer is still returned to the caller.
    template <class T = QWidget>
    static T* Get(QWidget* window, const char* name) {
        T* widget = window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void Click(QWidget* window, const char* name) {
        // A real mouse click runs the editor's own click handling, so labels that act as buttons
        // can be clicked the same way as buttons.
        QTest::mouseClick(Get(window, name), Qt::LeftButton);
    }
    static void Type(QWidget* window, const char* box, const QString& text) {
        Get<QLineEdit>(window, box)->setText(text);
    }
    static bool Checked(QWidget* window, const char* name) {
        return Get<QRadioButton>(window, name)->isChecked();
    }
    static bool Enabled(QWidget* window, const char* name) {
        return Get<QRadioButton>(window, name)->isEnabled();
    }
    // Builds the expected stored line with the same composer the model uses, so tests compare
    // against the real line format instead of hand-written text.
    QString Line(const std::string& source, const std::string& target, Mode mode,
                 ProfileOptions options) {
        return QString::fromStdString(ComposeProfileLine({source, target, mode, options}));
    }
    QString Dir(const std::string& name) { return QString::fromStdString(dir / name); }

    TempDir dir;
    testing::TestServices t;
};

// Add and Change share one size and layout. Only the object name, the caption and the left edge of
// OK differ. Cancel always sits 97 pixels right of OK: at 182 for Add (85 + 97) and at 198 for
// Change (101 + 97).
TEST_F(ProfileEditorTest, TwoUsesOneLayout) {
    struct Case {
        Use use;
        const char* name;
        const char* caption;
        int okLeft;
    };
    for (const Case& c : {Case{Use::Add, "addfolder", "Backup Profile Definition", 85},
                          Case{Use::Change, "chgfolder", "Change Backup Profile", 101}}) {
        SCOPED_TRACE(c.name);
        auto editor = Open(c.use);
        EXPECT_EQ(editor->objectName(), c.name);
        EXPECT_EQ(editor->windowTitle(), c.caption);
        EXPECT_EQ(editor->size(), QSize(373, 253));
        // The two OK buttons occupy the same rectangle.
        EXPECT_EQ(Get(editor.get(), "queding1")->geometry(), QRect(c.okLeft, 216, 68, 32));
        EXPECT_EQ(Get(editor.get(), "queding2")->geometry(), QRect(c.okLeft, 216, 68, 32));
        EXPECT_EQ(Get(editor.get(), "quxiao1")->geometry(), QRect(c.okLeft + 97, 216, 68, 32));
        EXPECT_EQ(Get(editor.get(), "label3")->geometry(), QRect(152, 42, 160, 22));
        EXPECT_EQ(Get(editor.get(), "op_3")->geometry(), QRect(267, 182, 84, 16));
        // Frame4 starts at y 352, below the 253-pixel dialog height, so it lies outside the
        // collapsed view.
        EXPECT_EQ(Get(editor.get(), "Frame4")->geometry(), QRect(200, 352, 137, 64));
        EXPECT_EQ(Get(editor.get(), "op4_2")->geometry(), QRect(24, 40, 96, 18));
        EXPECT_EQ(Get<QLabel>(editor.get(), "Label10")->text(), QString::fromUtf8("↓Show"));
        EXPECT_TRUE(Checked(editor.get(), "op_1"));
        for (const char* op :
             {"op1_1", "op2_1", "op3_1", "op4_1", "op1_2", "op2_2", "op3_2", "op4_2"}) {
            EXPECT_FALSE(Enabled(editor.get(), op)) << op;
            // op[4] is the character after "opN_". For "op3_1" it is '1', so the button must be
            // checked; for "op3_2" it is '2', so it must not be. The first button of each pair
            // starts selected, and all eight start disabled.
            EXPECT_EQ(Checked(editor.get(), op), op[4] == '1') << op;
        }
    }
}

// One refused OK attempt: the two typed paths, plus the message and icon expected in the last box
// shown.
struct InputCase {
    const char* name;
    std::string source;  // "@" stands for the temporary folder
    std::string target;
    std::string message;
    BoxIcon icon;
};

class EditorInput : public ProfileEditorTest, public ::testing::WithParamInterface<InputCase> {
protected:
    // Replaces every "@" with the temporary folder's path, for example "@/dst" becomes
    // "<temp>/dst". It is applied to the typed paths and to the expected message alike, so
    // messages that quote paths still match.
    QString Expand(const std::string& text) {
        QString s = QString::fromStdString(text);
        return s.replace("@", QString::fromStdString(dir.path()));
    }
};

TEST_P(EditorInput, OkRefusesWithOneMessageAndStaysOpen) {
    const InputCase& c = GetParam();
    // Yes is ready in case a create question comes before the refusal. The final assertion then
    // proves that a folder created for a refused profile does not remain.
    t.dialogs.answers = {true};  // create a missing target, where asked
    auto editor = Open();
    Type(editor.get(), "label3", Expand(c.source));
    Type(editor.get(), "label4", Expand(c.target));
    Click(editor.get(), "queding2");

    // Only the last box is checked, because a create question may be shown before the refusing
    // message.
    ASSERT_FALSE(t.dialogs.shown.empty());
    const Shown& last = t.dialogs.shown.back();
    EXPECT_EQ(last.kind, Shown::Message);
    EXPECT_EQ(last.text, Expand(c.message));
    EXPECT_EQ(last.icon, c.icon);
    EXPECT_EQ(last.title, kInfoTitle);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(Made(editor.get()).isEmpty());
    // A refused profile never leaves a created folder behind.
    EXPECT_FALSE(testing::Exists(dir / "src/inner"));
}

// Blank and spaces-only sources give the same message, so trimming happens before the emptiness
// check. A bar in either path is refused; the bar is the delimiter of the stored line. The nested
// cases show that a trailing separator on the source does not hide nesting, and that the message
// quotes each path as typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorInput,
    ::testing::Values(
        InputCase{"NoSource", "", "@/dst", "No Source Folder!", BoxIcon::Information},
        InputCase{"OnlySpacesAsSource", "   ", "@/dst", "No Source Folder!", BoxIcon::Information},
        InputCase{"SourceMissing", "@/nowhere", "@/dst", "Source Folder Not Exists!",
                  BoxIcon::Information},
        InputCase{"NoTarget", "@/src", "  ", "No Target Folder!", BoxIcon::Information},
        InputCase{"BarInSource", "@/src|x", "@/dst", ProfileEditor::kSourceHasBar,
                  BoxIcon::Information},
        InputCase{"BarInTarget", "@/src", "@/d|st", ProfileEditor::kTargetHasBar,
                  BoxIcon::Information},
        InputCase{"TargetInsideSource", "@/src", "@/src/inner",
                  NestedFoldersMessage("@/src", "@/src/inner"), BoxIcon::Information},
        InputCase{"SourceInsideTarget", "@/src/", "@", NestedFoldersMessage("@/src/", "@"),
                  BoxIcon::Information}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The target lies under a regular file, so creating it fails after the user says yes. The second
// box names the target with its surrounding spaces trimmed.
TEST_F(ProfileEditorTest, TargetThatCannotBeCreatedNamesTheBoxText) {
    testing::WriteFile(dir / "file.txt", "x");
    t.dialogs.answers = {true};
    auto editor = Open();
    Type(editor.get(), "label3", Dir("src"));
    Type(editor.get(), "label4", " " + Dir("file.txt/sub") + " ");
    Click(editor.get(), "Label11");  // the word on the button takes the same click
    // Exactly two boxes: the create question, then the failure. No refusal or success box follows.
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[0].text, "Target Folder Not Exists! Do you want to create it?");
    EXPECT_EQ(t.dialogs.shown[1].text, "Can't create folder: " + Dir("file.txt/sub"));
    EXPECT_TRUE(editor->isVisible());
}

// Answering no leaves nothing on disk, and the dialog stays open for another try. The question box
// has an empty title, unlike the messages.
TEST_F(ProfileEditorTest, NoToTheCreateQuestionKeepsTheDialogOpen) {
    t.dialogs.answers = {false};
    auto editor = Open();
    Type(editor.get(), "label3", Dir("src"));
    Type(editor.get(), "label4", Dir("new"));
    Click(editor.get(), "queding2");
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].kind, Shown::Ask);
    EXPECT_EQ(t.dialogs.shown[0].text, "Target Folder Not Exists! Do you want to create it?");
    EXPECT_EQ(t.dialogs.shown[0].title, QString());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(Made(editor.get()).isEmpty());
    EXPECT_FALSE(testing::Exists(dir / "new"));
}

// Leading and trailing spaces are trimmed from both boxes. The created target "made/deep/" is
// stored without its trailing separator, and the missing parent "made" is created along with it.
// The source box afterwards shows its trimmed text.
TEST_F(ProfileEditorTest, YesCreatesTheTargetAndStoresTheCreatedPath) {
    t.dialogs.answers = {true};
    auto editor = Open();
    Type(editor.get(), "label3", "  " + Dir("src") + "  ");
    Type(editor.get(), "label4", "  " + Dir("made/deep") + "/  ");
    Click(editor.get(), "queding2");
    EXPECT_TRUE(testing::Exists(dir / "made/deep"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(Made(editor.get()),
              Line(dir / "src", dir / "made/deep", Mode::Backup, PresetOptions(Mode::Backup)));
    EXPECT_EQ(Get<QLineEdit>(editor.get(), "label3")->text(), Dir("src"));
}

// Both folders exist, so OK succeeds without showing any box.
TEST_F(ProfileEditorTest, SpacesAroundExistingFoldersAreTrimmed) {
    testing::MakeFolder(dir / "tab\t");  // only spaces are trimmed: a tab is part of a name
    auto editor = Open();
    Type(editor.get(), "label3", "   " + Dir("src/") + " ");  // the separator stays
    Type(editor.get(), "label4", " " + Dir("tab\t") + "   ");
    Click(editor.get(), "queding2");
    EXPECT_TRUE(t.dialogs.shown.empty());
    EXPECT_EQ(Made(editor.get()), Line(dir / "src/", dir / "tab\t", Mode::Backup, {}));
}

// Turns a four-character code into the `second` flags, where '1' means true. For example "0101"
// sets entries 1 and 3. The code must have at least four characters.
ProfileOptions Options(const std::string& code) {
    ProfileOptions options;
    for (int k = 0; k < 4; ++k)
        options.second[k] = code[k] == '1';
    return options;
}

// Synchronize yields its preset "1101" with no clicks, and Customize starts from "0000". Digit k
// of the code is set by choosing button op(k+1)_2, so choosing op2_2 and op4_2 gives "0101".
TEST_F(ProfileEditorTest, ModesComposeTheirMarkerAndCode) {
    struct Case {
        const char* mode;
        std::vector<const char*> choices;
        Mode expected;
        const char* code;
    };
    for (const Case& c :
         {Case{"op_1", {}, Mode::Backup, "0000"}, Case{"op_2", {}, Mode::Synchronize, "1101"},
          Case{"op_3", {}, Mode::Customize, "0000"},
          Case{"op_3", {"op2_2", "op4_2"}, Mode::Customize, "0101"},
          Case{"op_3", {"op3_2"}, Mode::Customize, "0010"}}) {
        SCOPED_TRACE(c.code);
        auto editor = Open();
        Type(editor.get(), "label3", Dir("src"));
        Type(editor.get(), "label4", Dir("dst"));
        Click(editor.get(), c.mode);
        for (const char* choice : c.choices)
            Click(editor.get(), choice);
        Click(editor.get(), "queding2");
        EXPECT_EQ(Made(editor.get()), Line(dir / "src", dir / "dst", c.expected, Options(c.code)));
    }
}

// Choosing Customize expands the dialog and enables pairs 2 to 4, but never pair 1. Going back to
// Backup resets every pair to its first button and disables it, while the height stays expanded.
TEST_F(ProfileEditorTest, CustomizeThenBackupResetsTheOptionsAndStaysExpanded) {
    auto editor = Open();
    Click(editor.get(), "op_3");
    EXPECT_EQ(editor->height(), ProfileEditor::kExpandedHeight);
    EXPECT_EQ(Get<QLabel>(editor.get(), "Label10")->text(), QString::fromUtf8("↑Hide"));
    EXPECT_FALSE(Enabled(editor.get(), "op1_1"));
    EXPECT_FALSE(Enabled(editor.get(), "op1_2"));
    for (const char* op : {"op2_1", "op2_2", "op3_1", "op3_2", "op4_1", "op4_2"})
        EXPECT_TRUE(Enabled(editor.get(), op)) << op;
    Click(editor.get(), "op2_2");
    Click(editor.get(), "op3_2");
    Click(editor.get(), "op4_2");

    Click(editor.get(), "op_1");
    EXPECT_EQ(editor->height(), ProfileEditor::kExpandedHeight);
    EXPECT_EQ(Get<QLabel>(editor.get(), "Label10")->text(), QString::fromUtf8("↑Hide"));
    for (const char* op : {"op1_1", "op2_1", "op3_1", "op4_1"}) {
        EXPECT_TRUE(Checked(editor.get(), op)) << op;
        EXPECT_FALSE(Enabled(editor.get(), op)) << op;
    }
    for (const char* op : {"op1_2", "op2_2", "op3_2", "op4_2"})
        EXPECT_FALSE(Enabled(editor.get(), op)) << op;
}

// Synchronize does not expand the dialog; only the Show/Hide link switches between the two
// heights, and the width never changes. Expanded, the frames show the preset "1101" as op1_2,
// op2_2, op3_1, op4_2.
TEST_F(ProfileEditorTest, ShowHideLinkTogglesTheHeightAndModesBesidesCustomizeLeaveIt) {
    auto editor = Open();
    auto* link = Get<QLabel>(editor.get(), "Label10");
    Click(editor.get(), "op_2");
    EXPECT_EQ(editor->height(), ProfileEditor::kCollapsedHeight);
    Click(editor.get(), "Label10");
    EXPECT_EQ(editor->height(), ProfileEditor::kExpandedHeight);
    EXPECT_EQ(link->text(), QString::fromUtf8("↑Hide"));
    // The frames show the Synchronize preset, read-only.
    for (const char* op : {"op1_2", "op2_2", "op3_1", "op4_2"})
        EXPECT_TRUE(Checked(editor.get(), op)) << op;
    Click(editor.get(), "Label10");
    EXPECT_EQ(editor->height(), ProfileEditor::kCollapsedHeight);
    EXPECT_EQ(link->text(), QString::fromUtf8("↓Show"));
    EXPECT_EQ(editor->width(), ProfileEditor::kWidth);
}

// Change parses the stored line. Customize opens expanded with its own code. Synchronize ignores
// the stored code and shows its preset. An unknown marker falls back to Backup with "0000",
// whatever the code says.
TEST_F(ProfileEditorTest, ChangeReadsTheProfileBack) {
    struct Case {
        const char* name;
        QString line;
        const char* mode;
        const char* code;  // the option buttons selected
        bool expanded;
    };
    const Case cases[] = {
        {"Customize", Line("/s", "/t", Mode::Customize, Options("0101")), "op_3", "0101", true},
        // A hand-altered code opens with the Synchronize preset all the same.
        {"AlteredSynchronize", "|/s| <=> |/t|" + QString(50, ' ') + "|0000|", "op_2", "1101",
         false},
        {"Backup", Line("/s", "/t", Mode::Backup, {}), "op_1", "0000", false},
        {"UnknownMarker", "|/s| ?? |/t|" + QString(50, ' ') + "|1111|", "op_1", "0000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = Open(Use::Change, c.line);
        EXPECT_EQ(Get<QLineEdit>(editor.get(), "label3")->text(), "/s");
        EXPECT_EQ(Get<QLineEdit>(editor.get(), "label4")->text(), "/t");
        EXPECT_TRUE(Checked(editor.get(), c.mode));
        EXPECT_EQ(editor->height(),
                  c.expanded ? ProfileEditor::kExpandedHeight : ProfileEditor::kCollapsedHeight);
        for (int k = 0; k < 4; ++k) {
            std::string first = "op" + std::to_string(k + 1) + "_1";
            // A first button is checked exactly where its digit is '0'; for "1101", only op3_1 is
            // checked. A first button is enabled only when the dialog is expanded and the pair is
            // not the first.
            EXPECT_EQ(Checked(editor.get(), first.c_str()), c.code[k] == '0') << first;
            EXPECT_EQ(Enabled(editor.get(), first.c_str()), c.expanded && k > 0) << first;
        }
    }
}

// The focus starts in the source box, which shows the start of its path with
// nothing selected, as a box does that the user has not tabbed into.
TEST_F(ProfileEditorTest, ChangeOpensWithTheSourceBoxAtTheStartOfItsPath) {
    // The 60-character folder name makes the path longer than the box can show, so a cursor at
    // position 0 means the start of the path is what is visible.
    const QString line = Line(dir / "src" + "/" + std::string(60, 's'), dir / "dst",
                              Mode::Customize, Options("0101"));
    auto editor = Open(Use::Change, line);
    // Activating the window and running pending events lets the initial focus settle before it is
    // checked.
    editor->activateWindow();
    QApplication::processEvents();
    auto* source = Get<QLineEdit>(editor.get(), "label3");
    EXPECT_EQ(editor->focusWidget(), source);
    EXPECT_FALSE(source->hasSelectedText());
    EXPECT_EQ(source->cursorPosition(), 0);
}

TEST_F(ProfileEditorTest, SelectLinksFillTheirBoxFromThePickerAndCancelEmptiesIt) {
    auto editor = Open();
    Type(editor.get(), "label3", "/old/source");
    Type(editor.get(), "label4", "/old/target");
    // The fake picker returns "/picked/source" for the first request and then an empty string,
    // which stands for Cancel. Cancelling empties the box rather than keeping the old text.
    t.dialogs.folders = {"/picked/source", ""};
    Click(editor.get(), "Label5");
    Click(editor.get(), "Label6");
    EXPECT_EQ(Get<QLineEdit>(editor.get(), "label3")->text(), "/picked/source");
    EXPECT_EQ(Get<QLineEdit>(editor.get(), "label4")->text(), "");
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[0].text, "Please select source folder:");
    EXPECT_EQ(t.dialogs.shown[1].text, "Please select target folder:");
    // The picker's owner is recorded by object name, so the Add editor ("addfolder") is the
    // picker's parent.
    EXPECT_EQ(t.dialogs.shown[1].owner, "addfolder");
}

TEST_F(ProfileEditorTest, CancelClosesWithoutALine) {
    // Both the Cancel button and its label reject the dialog without showing any box.
    for (const char* cancel : {"quxiao2", "Label12"}) {
        auto editor = Open();
        Type(editor.get(), "label3", Dir("src"));
        Type(editor.get(), "label4", Dir("dst"));
        Click(editor.get(), cancel);
        EXPECT_FALSE(editor->isVisible()) << cancel;
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        EXPECT_TRUE(Made(editor.get()).isEmpty());
    }
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(ProfileEditorTest, AddFolderReportsAFailingLoadAndOpensAllTheSame) {
    // The file-system factory throws when the editor loads. The error is reported once under
    // module "addfolder" and procedure "Form_load", with the exception's message, and the dialog
    // still opens.
    t.services.makeFileSystem = []() -> std::unique_ptr<FileSystem> {
        throw std::runtime_error("no file system");
    };
    auto editor = Open();
    ASSERT_EQ(t.reporter.reports.size(), 1u);
    EXPECT_EQ(t.reporter.reports[0].module, "addfolder");
    EXPECT_EQ(t.reporter.reports[0].procedure, "Form_load");
    EXPECT_EQ(t.reporter.reports[0].description, "no file system");
    EXPECT_TRUE(editor->isVisible());
}

// The layout gives the frames and their buttons one white ground: no paler
// box may show around an option button.
TEST_F(ProfileEditorTest, OptionFramesAreWhiteInside) {
    auto editor = Open();
    // Expanding first makes all four frames visible in the grab.
    Click(editor.get(), "Label10");
    const QImage shot = editor->grab().toImage();
    for (const char* name : {"Frame1", "Frame2", "Frame3", "Frame4"}) {
        SCOPED_TRACE(name);
        // Within the frame's border line, below its caption.
        const QRect inside = Get(editor.get(), name)->geometry().adjusted(3, 22, -3, -3);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            // Counts the colours in each row and takes the most frequent one as the ground. Text
            // and button drawings can then appear in a row without failing it, while any paler box
            // wide enough to dominate a row does fail it.
            std::map<QRgb, int> colours;
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++colours[shot.pixel(x, y)];
            const auto ground =
                std::max_element(colours.begin(), colours.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_EQ(QColor(ground->first).name().toStdString(), "#ffffff") << "row " << y;
        }
    }
}

// The real folder browser opens at the folder the box names, or the nearest
// folder above it that exists; with an empty box, at the home folder.
TEST_F(ProfileEditorTest, FolderBrowserOpensWhereTheBoxPoints) {
    // Uses real Qt dialogs instead of the fakes, so an actual QFileDialog opens. The modal
    // driver's callback reads its directory and rejects it, which lets the click return.
    QtUserDialogs real;
    WindowServices services{real, t.reporter, t.store, t.services.makeFileSystem};
    ProfileEditor editor(Use::Add, services);
    editor.show();
    const struct {
        const char* link;
        const char* box;
        QString text;
        QString opensAt;
    } cases[] = {
        {"Label5", "label3", Dir("src"), Dir("src")},
        {"Label6", "label4", Dir("dst/not/made/yet"), Dir("dst")},
        {"Label5", "label3", "", QDir::homePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Type(&editor, c.box, c.text);
        testing::ModalDriver modal;
        QString opened;
        modal.Arm([&opened](QDialog& browser) {
            if (auto* files = qobject_cast<QFileDialog*>(&browser))
                opened = files->directory().absolutePath();
            browser.reject();
        });
        Click(&editor, c.link);
        modal.Finish();
        // Both sides are made absolute, so the two paths are compared in the same form.
        EXPECT_EQ(opened.toStdString(), QDir(c.opensAt).absolutePath().toStdString());
    }
}

// The editor is centred horizontally and sits 33 pixels above the vertical middle. For example, on
// a 1920×1080 screen, x = (1920 − 373) / 2 = 773 and y = (1080 − 278) / 2 − 33 = 368, using
// integer division.
TEST_F(ProfileEditorTest, PlacedCentredAndAboveTheMiddle) {
    auto editor = Open();
    QRect screen = editor->screen()->geometry();
    EXPECT_EQ(editor->x(), (screen.width() - 373) / 2);
    EXPECT_EQ(editor->y(), (screen.height() - 278) / 2 - 33);
}

}  // namespace
}  // namespace twinmere
