// SPDX-License-Identifier: GPL-3.0-or-later
// Every control of every window as assistive technology reads it: a name that
// is not empty, the role it plays, and for what can be pressed, what pressing
// does and a press that works.

#include "ui/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QListView>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "keyboard_support.h"
#include "model/profile.h"
#include "preview_test_support.h"
#include "ui/about_dialog.h"
#include "ui/launch.h"
#include "ui/main_window.h"
#include "ui/plan_model.h"
#include "ui/preview_window.h"
#include "ui/profile_editor.h"
#include "ui/progress_window.h"
#include "ui_test_support.h"

namespace twinmere {
namespace {

using Roles = std::map<QString, QAccessible::Role>;
// Short names for the roles that the role maps below expect.
constexpr auto kButton = QAccessible::Button;
constexpr auto kLink = QAccessible::Link;
constexpr auto kPicture = QAccessible::Graphic;
constexpr auto kText = QAccessible::StaticText;
constexpr auto kOption = QAccessible::RadioButton;

// Qt's look-up of an object's accessible interface. Every name, role, state and action in these
// tests is read through it.
QAccessibleInterface* Interface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Every control of `window` (every widget that bears a name of the layout)
// has a name to read, the role `roles` gives it, and, where it can be
// pressed, a description of what that does. `roles` must name them all.
void ExpectReadable(QWidget* window, const Roles& roles) {
    QAccessibleInterface* whole = Interface(window);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->text(QAccessible::Name).isEmpty()) << "the window";
    // Counts the controls met, so that the final comparison can catch entries in roles that no
    // control bears.
    std::size_t seen = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        // Only controls named in the layout are checked. Unnamed widgets and those whose names
        // start with qt_ are skipped.
        if (name.isEmpty() || name.startsWith("qt_")) continue;  // the toolkit's own parts
        SCOPED_TRACE(name.toStdString());
        ++seen;
        const auto expected = roles.find(name);
        // An unknown name ends ExpectReadable at once, so the remaining controls of that window go
        // unchecked.
        ASSERT_NE(expected, roles.end()) << "a control the test does not know";
        QAccessibleInterface* read = Interface(control);
        ASSERT_TRUE(read);
        // The name is trimmed, so a name made only of spaces counts as empty.
        EXPECT_FALSE(read->text(QAccessible::Name).trimmed().isEmpty());
        EXPECT_EQ(read->role(), expected->second);
        // Buttons and links must also offer a description, a press action and focus, so a keyboard
        // or assistive user can reach and use them.
        if (expected->second == kButton || expected->second == kLink) {
            EXPECT_FALSE(read->text(QAccessible::Description).isEmpty());
            ASSERT_TRUE(read->actionInterface());
            EXPECT_TRUE(read->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
            EXPECT_TRUE(read->state().focusable);
        }
    }
    // Every seen name was found in roles. With names unique, equal counts mean every entry in
    // roles was met by some control.
    EXPECT_EQ(seen, roles.size()) << "controls the window does not have";
    // As the tree is walked, each picture button is met once: as its button.
    QStringList buttons, pictures;
    // Walks only the window's direct accessible children. indexOfChild must map each child back to
    // its own index.
    for (int i = 0; i < whole->childCount(); ++i) {
        QAccessibleInterface* child = whole->child(i);
        ASSERT_TRUE(child) << i;
        EXPECT_EQ(whole->indexOfChild(child), i);
        if (child->role() == kButton) buttons << child->text(QAccessible::Name);
        if (child->role() == kPicture) pictures << child->text(QAccessible::Name);
    }
    // Fails for any picture whose name is also the name of a direct-child button.
    for (const QString& picture : pictures)
        EXPECT_FALSE(buttons.contains(picture)) << picture.toStdString() << " twice";
}

class AccessibilityTest : public ::testing::Test {
protected:
    // Folders a and b exist before each test, so profiles can point at real folders.
    void SetUp() override {
        testing::MakeFolder(dir / "a");
        testing::MakeFolder(dir / "b");
    }
    void TearDown() override {
        // Deletes objects queued with deleteLater, so they are gone before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testing::TempDir dir;
    testing::TestServices t;
};

TEST_F(AccessibilityTest, MainWindow) {
    // The source path is padded with 80 x's so the line runs past the list's visible edge. The
    // row-name check below depends on that.
    const std::string line = ComposeProfileLine(
        {dir / "a/" + std::string(80, 'x'), dir / "b", Mode::Backup, PresetOptions(Mode::Backup)});
    WriteProfileLines(t.store, {line});
    QString opened;
    std::string called;
    MainWindowHooks hooks;
    // The hooks record calls instead of running the real go action and opening an address.
    hooks.go = [&called](MainWindow&) { called += "go"; };
    hooks.openAddress = [&opened](const QString& address) { opened = address; };
    MainWindow main(t.services, t.workspace, std::move(hooks));
    main.show();
    // Each toolbar pair is a picture named with 1 and a button named with 2. List1 and Label2
    // complete the window's controls.
    Roles roles = {{"List1", QAccessible::List}, {"Label2", kLink}};
    for (const char* pair : {"new", "delete", "go", "log", "about"}) {
        roles[QString(pair) + "1"] = kPicture;
        roles[QString(pair) + "2"] = kButton;
    }
    ExpectReadable(&main, roles);
    EXPECT_EQ(Interface(main.findChild<QWidget*>("go2"))->text(QAccessible::Name), "Go");

    // A profile reads whole, also what lies beyond the list's edge.
    QAccessibleInterface* list = Interface(main.findChild<QListView*>("List1"));
    ASSERT_GE(list->childCount(), 1);
    // The row's accessible name must be the whole profile line, not the part the list shows.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name).toStdString(), line);

    // Pressed by assistive technology, as by a click, once the press has
    // returned to the tool that made it.
    Interface(main.findChild<QWidget*>("go2"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Nothing has run inside doAction. The hook fires only after the event loop delivers the
    // deferred press.
    EXPECT_EQ(called, "");
    QCoreApplication::processEvents();
    EXPECT_EQ(called, "go");
    Interface(main.findChild<QWidget*>("Label2"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    // Activating Label2 as a link hands the product web address to the openAddress hook.
    EXPECT_EQ(opened, ProductWebAddress());
}

// A press that opens a modal window returns at once: the window opens after
// it, so the assistive tool that pressed is never held until it closes.
TEST_F(AccessibilityTest, APressThatOpensAModalWindowReturnsAtOnce) {
    // returned becomes true only after doAction comes back, so the hook records whether it ran
    // inside the press or after it.
    bool returned = false;
    QString opened;
    MainWindowHooks hooks;
    hooks.showAbout = [&](MainWindow& main) {
        opened = returned ? "after the press returned" : "inside the press";
        QDialog modal(&main);
        // A zero-delay accept ends exec once its loop starts, so the test never waits on the modal
        // window.
        QTimer::singleShot(0, &modal, &QDialog::accept);
        modal.exec();
    };
    MainWindow main(t.services, t.workspace, std::move(hooks));
    main.show();
    Interface(main.findChild<QWidget*>("about2"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    returned = true;
    // The deferred press runs here, after returned has become true.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, "after the press returned");
}

// Each row of both lists is checkable, its checked state its tick, read
// afresh after Space and Ctrl+Shift+A. (That each change is told as an event
// is read over AT-SPI, by tests/ui/atspi_test.sh: without a platform bridge
// the toolkit sends no events at all.)
TEST_F(AccessibilityTest, EveryRowIsCheckableAndCheckedAsItsTick) {
    // Two identical profiles give two rows that differ only by position.
    const std::string line = ComposeProfileLine({dir / "a", dir / "b", Mode::Backup, {}});
    WriteProfileLines(t.store, {line, line});
    MainWindow main(t.services, t.workspace);
    testing::ShowActive(&main);
    auto* profiles = main.findChild<QListView*>("List1");
    // Space ticks the current row, which is the first once ShowActive has put the focus on the
    // list. The second row stays unticked.
    testing::Press(Qt::Key_Space);
    QAccessibleInterface* list = Interface(profiles);
    EXPECT_TRUE(list->child(0)->state().checkable);
    EXPECT_TRUE(list->child(0)->state().checked);
    EXPECT_TRUE(list->child(1)->state().checkable);
    EXPECT_FALSE(list->child(1)->state().checked);

    // Three files in a give the preview plan three rows. host.ticked makes profile 0 the one
    // planned.
    for (const char* name : {"x.txt", "y.txt", "z.txt"})
        testing::WriteFile(dir / ("a/" + std::string(name)), name);
    testing::StandInMain host;
    host.ticked = {0};
    SettingsBackupFolderStore folders;
    testing::RecordingDialogs quiet;
    QPointer<PreviewWindow> preview;
    PreviewWindow::Go(preview, PreviewServices{host, folders, quiet, t.reporter, {}, t.workspace},
                      &host.window);
    testing::ShowActive(preview);
    QAccessibleInterface* plan = Interface(preview->findChild<QListView*>("lb"));
    ASSERT_EQ(plan->childCount(), 3);
    // After Space only the first plan row reads unchecked, and the second still reads checked.
    testing::Press(Qt::Key_Space);
    EXPECT_TRUE(plan->child(0)->state().checkable);
    EXPECT_FALSE(plan->child(0)->state().checked);
    EXPECT_TRUE(plan->child(1)->state().checked);
    // Ctrl+Shift+A leaves every row unchecked, and each row stays checkable.
    testing::Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(plan->child(row)->state().checkable) << row;
        EXPECT_FALSE(plan->child(row)->state().checked) << row;
    }
    // Deleted through the QPointer while the host and its services still exist.
    delete preview.data();
}

// "Toggle", as assistive technology asks it, ticks and unticks the row (the
// toolkit's own rows only selected it); the current row is focused only
// while its list has the focus.
TEST_F(AccessibilityTest, ToggleTicksTheRowAndOnlyAListWithTheFocusHasAFocusedRow) {
    const std::string line = ComposeProfileLine({dir / "a", dir / "b", Mode::Backup, {}});
    WriteProfileLines(t.store, {line, line});
    MainWindow main(t.services, t.workspace);
    testing::ShowActive(&main);
    QAccessibleInterface* list = Interface(main.findChild<QListView*>("List1"));
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* row = list->child(1);
    ASSERT_TRUE(row->actionInterface());
    const QString toggle = QAccessibleActionInterface::toggleAction();
    // Toggle must be the only action a row offers.
    EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{toggle});
    // The first toggle ticks row 1 and the second unticks it. The window and the accessible state
    // must agree each time, and row 0 must stay unticked throughout.
    for (bool ticked : {true, false}) {
        row->actionInterface()->doAction(toggle);
        EXPECT_EQ(main.IsTicked(1), ticked);
        EXPECT_EQ(row->state().checked, ticked);
        EXPECT_TRUE(row->state().checkable);
        EXPECT_FALSE(main.IsTicked(0));
    }
    // The row interface stays valid across toggles and keeps its index.
    EXPECT_EQ(list->indexOfChild(row), 1);

    EXPECT_TRUE(list->child(0)->state().focused);  // the focus made it current
    // Activating another window takes the focus from the list, so its current row must stop
    // reading focused.
    QWidget other;
    testing::ShowActive(&other);
    EXPECT_FALSE(list->child(0)->state().focused);
}

// The windows are a frame and dialogs to assistive technology, and the
// editor's two links of one word are told apart by their names.
TEST_F(AccessibilityTest, WindowsHaveTheRolesOfWindowsAndLinksDistinctNames) {
    // The main window reads as a plain window, and the preview and progress windows read as
    // dialogs.
    MainWindow main(t.services, t.workspace);
    EXPECT_EQ(Interface(&main)->role(), QAccessible::Window);
    testing::StandInMain host;
    SettingsBackupFolderStore folders;
    testing::RecordingDialogs quiet;
    auto* preview =
        new PreviewWindow(PreviewServices{host, folders, quiet, t.reporter, {}, t.workspace});
    EXPECT_EQ(Interface(preview)->role(), QAccessible::Dialog);
    delete preview;
    ProgressWindow wait;
    EXPECT_EQ(Interface(&wait)->role(), QAccessible::Dialog);

    // Label5 and Label6 must carry different full names, whatever short word they show.
    ProfileEditor editor(ProfileEditor::Use::Add, t.services);
    EXPECT_EQ(Interface(editor.findChild<QWidget*>("Label5"))->text(QAccessible::Name),
              "Select source folder");
    EXPECT_EQ(Interface(editor.findChild<QWidget*>("Label6"))->text(QAccessible::Name),
              "Select target folder");
}

TEST_F(AccessibilityTest, ProfileEditorInBothUses) {
    // Every named control of the editor: static texts, the two editable fields, three links, two
    // pictures, and the picture and button halves of each pair.
    Roles roles = {
        {"Label1", kText},
        {"Label2", kText},
        {"label3", QAccessible::EditableText},
        {"label4", QAccessible::EditableText},
        {"Label5", kLink},
        {"Label6", kLink},
        {"Label10", kLink},
        {"Image1", kPicture},
        {"Image2", kPicture},
        {"queding1", kPicture},
        {"queding2", kButton},
        {"quxiao1", kPicture},
        {"quxiao2", kButton},
        {"Label11", kText},
        {"Label12", kText},
    };
    // Eleven option buttons and four frames are added by loops, so roles names them all.
    for (const char* option : {"op_1", "op_2", "op_3", "op1_1", "op1_2", "op2_1", "op2_2", "op3_1",
                               "op3_2", "op4_1", "op4_2"})
        roles[option] = kOption;
    for (const char* frame : {"Frame1", "Frame2", "Frame3", "Frame4"})
        roles[frame] = QAccessible::Grouping;
    const Profile customize{dir / "a", dir / "b", Mode::Customize, PresetOptions(Mode::Customize)};
    // Both uses must expose the same controls. Only Label10's name differs: Show for Add and Hide
    // for Change.
    for (ProfileEditor::Use use : {ProfileEditor::Use::Add, ProfileEditor::Use::Change}) {
        ProfileEditor editor(use, t.services, customize);
        editor.show();
        SCOPED_TRACE(editor.objectName().toStdString());
        ExpectReadable(&editor, roles);
        auto* link = editor.findChild<QWidget*>("Label10");
        const QString shown = use == ProfileEditor::Use::Add ? "Show" : "Hide";
        EXPECT_EQ(Interface(link)->text(QAccessible::Name), shown);
    }
}

TEST_F(AccessibilityTest, PreviewAndProgressWindows) {
    // A 90-character file name makes the plan entry wider than the list. Its accessible name must
    // still be the whole EntryText.
    testing::WriteFile(dir / "a/" + std::string(90, 'f') + ".txt", "f");
    t.workspace.AddProfile(Profile{dir / "a", dir / "b", Mode::Backup, {}, {}});
    testing::StandInMain host;
    host.ticked = {0};
    SettingsBackupFolderStore folders;
    // Label4's accessible name is expected to read this saved folder after its label text.
    folders.Save(QString::fromStdString(dir / "bk"));
    testing::RecordingDialogs quiet;
    QPointer<PreviewWindow> preview;
    PreviewWindow::Go(preview, PreviewServices{host, folders, quiet, t.reporter, {}, t.workspace},
                      &host.window);
    ASSERT_TRUE(preview);
    ExpectReadable(preview, {{"lb", QAccessible::List},
                             {"Check1", QAccessible::CheckBox},
                             {"Label4", kLink},
                             {"kaishi1", kPicture},
                             {"kaishi2", kButton},
                             {"Label1", kText},
                             {"quxiao1", kPicture},
                             {"quxiao2", kButton},
                             {"Label2", kText}});
    EXPECT_EQ(
        Interface(preview->findChild<QWidget*>("Label4"))->text(QAccessible::Name).toStdString(),
        "Backup folder: " + dir / "bk");
    EXPECT_TRUE(Interface(preview->findChild<QCheckBox*>("Check1"))->state().checked);
    QAccessibleInterface* plan = Interface(preview->findChild<QListView*>("lb"));
    ASSERT_EQ(plan->childCount(), 1);
    EXPECT_EQ(plan->child(0)->text(QAccessible::Name).toStdString(),
              EntryText(t.workspace.plan().at(0)));
    delete preview.data();

    ProgressWindow wait;
    // Start sets the task total and EntryStarted sets the current step. The three labels' names
    // must follow them: 1503 tasks, step 12, and the step's text.
    wait.Start(1503);
    RunStep step;
    step.number = 12;
    step.text = "|New File|      |/s/a| => |/t/|";
    wait.EntryStarted(step);
    ExpectReadable(&wait, {{"Label1", kText}, {"Label2", kText}, {"Label3", kText}});
    EXPECT_EQ(Interface(wait.findChild<QWidget*>("Label1"))->text(QAccessible::Name),
              "There are 1503 tasks in all");
    EXPECT_EQ(Interface(wait.findChild<QWidget*>("Label2"))->text(QAccessible::Name),
              "Now is no. 12");
    EXPECT_EQ(Interface(wait.findChild<QWidget*>("Label3"))->text(QAccessible::Name),
              QString::fromStdString(step.text));
    wait.Finish();
}

TEST_F(AccessibilityTest, AboutDialog) {
    testing::RecordingDialogs quiet;
    AboutDialog about(quiet);
    about.show();
    // Label2, Label4 and Label5 read as static text. Only Label6 and Label7, the two that open
    // addresses, read as links.
    ExpectReadable(&about, {{"Image1", kPicture},
                            {"Label2", kText},
                            {"Label4", kText},
                            {"Label5", kText},
                            {"Label6", kLink},
                            {"Label7", kLink},
                            {"cmdOK", kButton},
                            {"cmdSysInfo", kButton}});
}

}  // namespace
}  // namespace twinmere
