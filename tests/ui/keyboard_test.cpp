// SPDX-License-Identifier: GPL-3.0-or-later
// Every window by keyboard alone: the Tab order with its one lit item, the
// keys of each window, and the whole program driven by keys, which must leave
// what the mouse leaves.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/fake_opener.h"
#include "keyboard_support.h"
#include "model/profile.h"
#include "preview_test_support.h"
#include "support/hover.h"
#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/cut_entry_tips.h"
#include "ui/main_window.h"
#include "ui/plan_model.h"
#include "ui/preview_window.h"
#include "ui/profile_editor.h"
#include "ui/profile_list_model.h"
#include "ui_test_support.h"

namespace twinmere {
namespace {

using testing::FocusName;
using testing::LitForFocus;
using testing::LitItems;
using testing::ModalDriver;
using testing::Press;
using testing::ShowActive;
using testing::TempDir;
using testing::Type;
using Names = std::vector<QString>;

// A folder tree as text: "name/" for each folder and "name = contents" for
// each file, one a line, in name order.
std::string TreeText(const std::string& root) {
    // The recursive iterator gives no set order, so the lines are collected first and sorted to
    // make the text comparable between runs.
    std::vector<std::string> lines;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        // Paths are relative to `root`; a folder "sub" holding "f.txt" gives "sub/" and "sub/f.txt
        // = …", and sorting puts the folder first because it is a prefix of its files' lines.
        const std::string name = item.path().lexically_relative(root).string();
        lines.push_back(item.is_directory() ? name + "/"
                                            : name + " = " + testing::ReadFile(item.path()));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Joins with "\n" between lines and none at the end: {"a", "b"} gives "a\nb", and an empty list
// gives "".
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Walks the focus with Tab (or Shift+Tab) from where it stands, `steps`
// times, and gives the names it stood on. At every stop the focused button
// or link, and nothing else, is lit.
Names WalkFocus(QWidget* window, int steps, bool backwards = false) {
    // Each name is recorded before the key press, so the first entry is where the focus started
    // and the result holds exactly `steps` names.
    Names visited;
    for (int i = 0; i < steps; ++i) {
        visited.push_back(FocusName());
        // LitForFocus works out the expected lit item from the focused widget's name, so this
        // checks the one-lit-item rule at every stop, the starting one included.
        EXPECT_EQ(LitItems(window), LitForFocus()) << "at " << FocusName().toStdString();
        Press(backwards ? Qt::Key_Backtab : Qt::Key_Tab);
    }
    return visited;
}

Names Reversed(Names names) {
    // The first element stays put, because a backward walk starts at the same control: {A, B, C}
    // walked with Shift+Tab visits {A, C, B}.
    std::reverse(names.begin() + 1, names.end());
    return names;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the hover state before each test, so an item lit by an earlier test is not
        // counted by LitItems here.
        button_hover::Reset();
        link_hover::Reset();
        // Profiles built in these tests point at "a" and "b", so both folders have to exist first.
        testing::MakeFolder(dir / "a");
        testing::MakeFolder(dir / "b");
    }
    void TearDown() override {
        // Flushes deleteLater requests, such as windows that delete themselves on close, while the
        // fixture's members are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempDir dir;
    testing::TestServices t;
    ModalDriver modal;
};

TEST_F(KeyboardTest, TabWalksEachWindowInReadingOrderLightingOnlyWhatHasTheFocus) {
    struct Case {
        const char* window;
        std::function<std::unique_ptr<QWidget>()> open;
        Names order;  // from where the focus starts, once round
    };
    const std::string line =
        ComposeProfileLine({dir / "a", dir / "b", Mode::Customize, PresetOptions(Mode::Customize)});
    testing::StandInMain host;
    SettingsBackupFolderStore folders;
    testing::RecordingDialogs quiet;
    const Case cases[] = {
        {"main",
         [this] { return std::make_unique<MainWindow>(t.services, t.workspace); },
         {"List1", "log2", "about2", "Label2", "new2", "delete2", "go2"}},
        {"addfolder",
         [this] { return std::make_unique<ProfileEditor>(ProfileEditor::Use::Add, t.services); },
         {"label3", "Label5", "label4", "Label6", "op_1", "queding2", "quxiao2", "Label10"}},
        {"chgfolder, Customize",
         [this, line] {
             return std::make_unique<ProfileEditor>(ProfileEditor::Use::Change, t.services,
                                                    ProfileFromLine(line));
         },
         {"label3", "Label5", "label4", "Label6", "op_3", "queding2", "quxiao2", "Label10", "op2_1",
          "op3_1", "op4_1"}},
        {"gogogo",
         [&] {
             return std::unique_ptr<QWidget>(new PreviewWindow(
                 PreviewServices{host, folders, quiet, t.reporter, {}, t.workspace}));
         },
         {"lb", "Check1", "Label4", "kaishi2", "quxiao2"}},
        {"frmAbout",
         [&] { return std::make_unique<AboutDialog>(quiet); },
         {"cmdOK", "cmdSysInfo", "Label6", "Label7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<QWidget> window = c.open();
        // Each window is owned by the unique_ptr, so turning off delete-on-close stops close()
        // from also scheduling its deletion.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ShowActive(window.get());
        // A round is the length of the Tab cycle, so walking that many steps brings the focus back
        // to its starting control.
        const int round = static_cast<int>(c.order.size());
        EXPECT_EQ(WalkFocus(window.get(), round), c.order);
        EXPECT_EQ(FocusName(), c.order.front()) << "once round, back at the start";
        // Walking backwards the same number of steps has to visit the cycle in reverse, starting
        // from the same control.
        EXPECT_EQ(WalkFocus(window.get(), round, true), Reversed(c.order));
        window->close();
    }
}

// Remembers the addresses handed to the desktop for one scheme.
class AddressCatcher : public QObject {
    Q_OBJECT
public:
    // From now on QDesktopServices::openUrl sends this scheme to the Open slot rather than to the
    // desktop; the slot is found by its name given as a string, so the two have to match.
    explicit AddressCatcher(QString scheme) : scheme_(std::move(scheme)) {
        QDesktopServices::setUrlHandler(scheme_, this, "Open");
    }
    // Unregisters the handler so later openUrl calls for this scheme never reach an object that
    // has gone.
    ~AddressCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QStringList opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString()); }

private:
    QString scheme_;
};

TEST_F(KeyboardTest, MainWindowKeysDoWhatTheirButtonsDo) {
    // Two identical profiles give the list a second row for Down to move to.
    const std::string line = ComposeProfileLine({dir / "a", dir / "b", Mode::Backup, {}});
    WriteProfileLines(t.store, {line, line});
    std::string called;
    MainWindowHooks hooks;
    // The hooks stand in for the real actions and only record which one a key reached.
    hooks.go = [&called](MainWindow&) { called += "go "; };
    hooks.viewLog = [&called](MainWindow&) { called += "log "; };
    hooks.showAbout = [&called](MainWindow&) { called += "about "; };
    MainWindow main(t.services, t.workspace, std::move(hooks));
    ShowActive(&main);
    EXPECT_EQ(FocusName(), "List1");

    // Ctrl+G and F5 both have to reach Go, while Escape has to reach nothing and leave the window
    // open.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* calls;
    } keys[] = {{Qt::Key_G, Qt::ControlModifier, "go "},
                {Qt::Key_F5, Qt::NoModifier, "go "},
                {Qt::Key_L, Qt::ControlModifier, "log "},
                {Qt::Key_F1, Qt::NoModifier, "about "},
                {Qt::Key_Escape, Qt::NoModifier, ""}};
    for (const auto& k : keys) {
        called.clear();
        Press(k.key, k.modifiers);
        EXPECT_EQ(called, k.calls) << k.key;
    }
    EXPECT_TRUE(main.isVisible()) << "Escape does not close the main window";

    // Nothing highlighted: Delete asks nothing and Return opens nothing.
    modal.Arm([](QDialog&) {});
    // Nothing is highlighted yet, so Delete must ask no question and Return must open no dialog;
    // the empty handler would still record any dialog that did open.
    Press(Qt::Key_Delete);
    Press(Qt::Key_Return);
    EXPECT_EQ(modal.Finish(), "");
    EXPECT_TRUE(t.dialogs.shown.empty());

    Press(Qt::Key_Down);  // highlights the second profile
    // The question is answered No, so both profiles stay; the last check of this test depends on
    // that.
    t.dialogs.answers = {false};
    Press(Qt::Key_Delete);
    ASSERT_EQ(t.dialogs.Texts(),
              std::vector<QString>{"Are you sure you want to delete this profile?"});
    // The handler runs inside the change editor's modal loop: the focus starts in the source box,
    // which holds the highlighted profile's source folder, and Escape cancels.
    modal.Arm([this](QDialog& editor) {
        testing::WaitActive(&editor);
        auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QString::fromStdString(dir / "a"));
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_Return);
    // Finish gives the object name of the dialog that opened, "chgfolder" being the change editor.
    EXPECT_EQ(modal.Finish(), "chgfolder");
    // With no window manager stepping in, the main window has to be made active again before it
    // can take keys.
    testing::WaitActive(&main);  // as the window manager does when a dialog closes
    modal.Arm([](QDialog& editor) {
        testing::WaitActive(&editor);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(modal.Finish(), "addfolder");
    // Declining the deletion and cancelling both editors leaves the two lines just as they were
    // written.
    EXPECT_EQ(main.ProfileLines(), (std::vector<std::string>{line, line}));
}

// A list of one profile: the focus makes it current without highlighting
// it, and no arrow key can move; each of them highlights it all the same, so
// it can be changed (Return) and deleted (Delete) by keys alone.
TEST_F(KeyboardTest, EveryArrowKeyHighlightsTheOnlyProfile) {
    const std::string line = ComposeProfileLine({dir / "a", dir / "b", Mode::Backup, {}});
    for (Qt::Key key :
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp}) {
        SCOPED_TRACE(key);
        // The store is written again on each pass because the previous pass deleted its only
        // profile.
        WriteProfileLines(t.store, {line});
        MainWindow main(t.services, t.workspace);
        ShowActive(&main);
        ASSERT_EQ(FocusName(), "List1");
        Press(key);
        modal.Arm([](QDialog& editor) {
            testing::WaitActive(&editor);
            Press(Qt::Key_Escape);
        });
        Press(Qt::Key_Return);
        EXPECT_EQ(modal.Finish(), "chgfolder");
        testing::WaitActive(&main);
        // Answering Yes lets the deletion go ahead, so both the window's list and the store have
        // to end up empty.
        t.dialogs.answers = {true};
        Press(Qt::Key_Delete);
        EXPECT_EQ(t.dialogs.Texts(),
                  std::vector<QString>{"Are you sure you want to delete this profile?"});
        EXPECT_TRUE(main.ProfileLines().empty());
        EXPECT_TRUE(LoadProfileLines(t.store).empty());
        // Clears the recorded questions so the next key's check sees exactly one.
        t.dialogs.shown.clear();
    }
}

// Space and Return on a focused button go through its click: New puts its
// picture back before the editor opens, as a click does; the focus lights it
// again when the editor has gone.
TEST_F(KeyboardTest, SpaceOrReturnOnAButtonIsItsClick) {
    MainWindow main(t.services, t.workspace);
    ShowActive(&main);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        // Focus on the hot picture "new2" lights its resting partner "new1", the name LitForFocus
        // derives by swapping the last character for "1".
        main.findChild<QWidget*>("new2")->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(LitItems(&main), Names{"new1"});
        bool restoredBefore = false;
        modal.Arm([&](QDialog& editor) {
            testing::WaitActive(&editor);
            // Read while the editor is still open, so it shows whether the click had already put
            // the picture back before the dialog appeared.
            restoredBefore = LitItems(&main).empty();
            Press(Qt::Key_Escape);
        });
        Press(key);
        EXPECT_EQ(modal.Finish(), "addfolder") << key;
        EXPECT_TRUE(restoredBefore) << key;
        // Activating the main window again hands the focus back to "new2", which lights "new1"
        // once more.
        ShowActive(&main);  // the window manager gives the focus back
        EXPECT_EQ(FocusName(), "new2");
        EXPECT_EQ(LitItems(&main), Names{"new1"});
    }
}

// The pointer and the focus share the one lit picture and the one lit label,
// and whichever lights last puts back what the other lit.
TEST_F(KeyboardTest, PointerAndFocusNeverLeaveTwoItemsLit) {
    MainWindow main(t.services, t.workspace);
    ShowActive(&main);
    QWidget* link = main.findChild<QWidget*>("Label2");
    link->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(LitItems(&main), Names{"Label2"});
    testing::MoveMouseOver(main.findChild<QWidget*>("new1"));
    EXPECT_EQ(LitItems(&main), Names{"new1"});

    main.findChild<QWidget*>("go2")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(LitItems(&main), Names{"go1"});
    testing::MoveMouseOver(link);
    EXPECT_EQ(LitItems(&main), Names{"Label2"});
    // Straight from the link onto a picture, as the hover rules have it: the
    // link stays lit, yet the focus lit nothing else.
    testing::MoveMouseOver(main.findChild<QWidget*>("delete1"));
    // Moving to a corner away from any control leaves nothing lit, by pointer or by focus.
    testing::MoveMouse(&main, QPoint(5, 5));
    EXPECT_TRUE(LitItems(&main).empty());
    // From "go2", the last stop, Tab wraps round to the list, which is neither a button nor a
    // link, so nothing is lit.
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "List1");
    EXPECT_TRUE(LitItems(&main).empty());
}

TEST_F(KeyboardTest, EditorReturnPressesOkUnlessTheFocusIsOnAButtonOrLinkOfItsOwn) {
    struct Case {
        const char* name;
        const char* focus;  // where Return is pressed
        int result;         // how the dialog ended, -1 while open
        std::vector<QString> shown;
    };
    // A result of -1 marks the cases where Return must leave the editor open.
    const Case cases[] = {
        {"in the target box", "label4", QDialog::Accepted, {}},
        {"on a mode button", "op_1", QDialog::Accepted, {}},
        {"on OK", "queding2", QDialog::Accepted, {}},
        {"on Cancel", "quxiao2", QDialog::Rejected, {}},
        {"on Select", "Label6", -1, {"Please select target folder:"}},
        {"on Show", "Label10", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.dialogs.shown.clear();
        t.dialogs.folders = {QString::fromStdString(dir / "b")};
        ProfileEditor editor(ProfileEditor::Use::Add, t.services);
        ShowActive(&editor);
        Type(QString::fromStdString(dir / "a"));
        // Two Tabs go from the source box past Select ("Label5") into the target box ("label4").
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        Type(QString::fromStdString(dir / "b"));
        editor.findChild<QWidget*>(c.focus)->setFocus(Qt::TabFocusReason);
        Press(Qt::Key_Return);
        // result() only means something once the dialog has closed, so a visible editor counts as
        // -1.
        EXPECT_EQ(editor.isVisible() ? -1 : editor.result(), c.result);
        EXPECT_EQ(t.dialogs.Texts(), c.shown);
        // Only accepted cases build a profile; no mode button was moved, so it is Backup with no
        // options.
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(ProfileLine(editor.profile()),
                      ComposeProfileLine({dir / "a", dir / "b", Mode::Backup, {}}));
        }
    }
}

TEST_F(KeyboardTest, EditorEscapeCancelsAndArrowsChooseTheMode) {
    ProfileEditor editor(ProfileEditor::Use::Add, t.services);
    ShowActive(&editor);
    Type(QString::fromStdString(dir / "a"));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Type(QString::fromStdString(dir / "b"));
    // From the target box, Tab goes to Select ("Label6") and then to the first mode button.
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), "op_1");
    // In a radio group the arrows move the focus and check the button they land on: op_1, then
    // op_2, then op_3, and Customize grows the editor to its expanded height.
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(FocusName(), "op_3");
    EXPECT_TRUE(editor.findChild<QRadioButton*>("op_3")->isChecked());
    EXPECT_EQ(editor.height(), ProfileEditor::kExpandedHeight);
    // Customize keeps the options Synchronize chose; Tab stops at the
    // chosen one of each frame, and the arrows choose another.
    for (const char* stop : {"queding2", "quxiao2", "Label10", "op2_2"}) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusName(), stop);
    }
    // Up checks "op2_1" in that frame in place of op2_2.
    Press(Qt::Key_Up);
    EXPECT_TRUE(editor.findChild<QRadioButton*>("op2_1")->isChecked());
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "op3_1");
    // A radio button is not one of the editor's own buttons or links, so Return here presses OK.
    Press(Qt::Key_Return);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(ProfileLine(editor.profile()),
              ComposeProfileLine({dir / "a", dir / "b", Mode::Customize, ReadOptionCode("0001")}));

    ProfileEditor again(ProfileEditor::Use::Add, t.services);
    ShowActive(&again);
    Type(QString::fromStdString(dir / "a"));
    // Escape cancels even with text already typed into the source box.
    Press(Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

class PreviewKeysTest : public KeyboardTest {
protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        // Stores "bk" as the backup folder that the run will use.
        store.Save(QString::fromStdString(dir / "bk"));
        host.window.show();
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            testing::WriteFile(dir / "s/" + name, name);
        testing::MakeFolder(dir / "t");
        t.workspace.AddProfile(Profile{dir / "s", dir / "t", Mode::Backup, {}, {}});
        host.ticked = {0};
    }
    void TearDown() override {
        // `preview` is a QPointer, so it is already null if the window was deleted during the test
        // (as Escape does), and deleting null does nothing.
        delete preview.data();
        KeyboardTest::TearDown();
    }
    void Go() {
        // Go fills `preview` with the window it opens, which ShowActive then makes active.
        PreviewWindow::Go(
            preview,
            PreviewServices{host, store, quiet, t.reporter,
                            QString::fromStdString(dir / "Twinmere.log"), t.workspace},
            &host.window);
        ShowActive(preview);
    }
    // The tick state of every plan entry, in row order.
    std::vector<bool> Ticks() const {
        std::vector<bool> ticks;
        for (std::size_t i = 0; i < t.workspace.plan().size(); ++i)
            ticks.push_back(t.workspace.plan().ticked(i));
        return ticks;
    }
    QListView* List() { return preview->findChild<QListView*>("lb"); }

    testing::StandInMain host;
    SettingsBackupFolderStore store;
    testing::RecordingDialogs quiet;
    QPointer<PreviewWindow> preview;
};

TEST_F(PreviewKeysTest, SpaceTicksTheCurrentEntryAndCtrlATicksOrUnticksAll) {
    Go();
    EXPECT_EQ(FocusName(), "lb");
    // Giving the list the focus makes row 0 current.
    EXPECT_EQ(List()->currentIndex().row(), 0);  // where the focus puts it
    Press(Qt::Key_Down);
    ASSERT_EQ(List()->currentIndex().row(), 1);
    // The entries start ticked, so Space on row 1 unticks it and a second Space ticks it again.
    Press(Qt::Key_Space);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true}));
    Press(Qt::Key_Space);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true}));
    // Ctrl+Shift+A unticks every entry and Ctrl+A ticks them all again.
    Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, false}));
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true}));
}

// A stray Return must never start a run: only Begin, with the focus on it, does.
TEST_F(PreviewKeysTest, ReturnBeginsOnlyOnBegin) {
    Go();
    // Return on each earlier stop must neither close the preview nor copy "a.txt"; Tab then moves
    // on to the next stop.
    for (const char* stop : {"lb", "Check1", "Label4"}) {
        EXPECT_EQ(FocusName(), stop);
        Press(Qt::Key_Return);
        ASSERT_TRUE(preview) << stop;
        EXPECT_TRUE(preview->isVisible()) << stop;
        EXPECT_FALSE(testing::Exists(dir / "t/a.txt")) << stop;
        Press(Qt::Key_Tab);
    }
    // Return on "Label4" opened the folder picker once and started nothing.
    EXPECT_EQ(quiet.pickerTitles, QStringList{"Please select a folder :"});  // Return on Label4
    EXPECT_TRUE(quiet.messages.empty());
    ASSERT_EQ(FocusName(), "kaishi2");
    // Only here does Return start the backup, which copies the file and reports "Backup Finished!"
    // in one message.
    Press(Qt::Key_Return);
    EXPECT_TRUE(testing::Exists(dir / "t/a.txt"));
    ASSERT_EQ(quiet.messages.size(), 1u);
    EXPECT_EQ(quiet.messages[0].text, "Backup Finished!");
}

TEST_F(PreviewKeysTest, EscapeCancels) {
    Go();
    Press(Qt::Key_Escape);
    // Escape closes the window with a deferred delete, which has to be flushed before the QPointer
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
    EXPECT_FALSE(testing::Exists(dir / "t/a.txt"));
}

// An entry wider than the list, below a short first one, is read to its end
// by scrolling with the arrow keys, and a tooltip shows it whole.
TEST_F(PreviewKeysTest, LeftAndRightScrollToTheEndOfALongEntry) {
    // A long folder name holding a 60-character file name makes an entry wider than the list.
    const std::string folder = "a-folder-with-a-long-name/" + std::string(40, 'n');
    testing::WriteFile(dir / "s/" + folder + "/" + std::string(60, 'm') + ".txt", "x");
    // With the folder already present in the target, only the file itself is new there.
    testing::MakeFolder(dir / "t/" + folder);
    Go();
    QListView* list = List();
    int longRow = -1;
    // Keeps the last row whose text contains the run of "m"s; it must come after the short first
    // entry.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, 0).data().toString().contains("mmmm")) longRow = row;
    ASSERT_GT(longRow, 0);
    auto* tips = qobject_cast<ui::CutEntryTips*>(list->itemDelegate());
    ASSERT_TRUE(tips);
    const QModelIndex entry = list->model()->index(longRow, 0);
    const QString text = entry.data().toString();
    ASSERT_TRUE(tips->IsCut(list, entry, text));
    // The entries move sideways under the list, which itself never scrolls.
    auto moved = [&] { return tips->sideShift(); };
    EXPECT_EQ(moved(), 0);
    const QRect view = list->viewport()->rect();
    // The right edge of where the delegate places the entry's text, which moves as the entry is
    // shifted sideways.
    auto end = [&] { return tips->TextPlace(list, entry, text).right(); };
    int presses = 0;
    // Presses Right until the text end fits in the viewport, giving up after 400 presses.
    for (; presses < 400 && end() > view.right(); ++presses)
        Press(Qt::Key_Right);
    EXPECT_LE(end(), view.right()) << "the end of the entry is never reached";
    // More than four presses means each step moved only a few characters, and the next check means
    // the end stopped within the last quarter of the view.
    EXPECT_GT(presses, 4) << "a step is a few characters, not a page";
    EXPECT_GT(end(), view.right() - view.width() / 4) << "scrolled too far";
    // What came into view is painted: the end of the entry is not blank.
    const QImage shown = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(entry).intersected(view);
    int inked = 0;
    // Counts dark pixels (gray below 128) across the last 60 pixels of the text within the entry's
    // row.
    for (int x = std::max(view.left(), end() - 60); x <= end(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (qGray(shown.pixel(x, y)) < 128) ++inked;
    EXPECT_GT(inked, 0) << "the end of the entry is blank";
    // The list's own scroll bar stays at zero, because the shifting is done by the delegate.
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    const int reached = moved();
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    // Two more presses past the end may move the entry by at most eight average characters.
    EXPECT_LE(moved(), reached + 8 * list->fontMetrics().averageCharWidth())
        << "scrolls on past the end";
    // Left presses bring the shift back to zero, again giving up after 400 presses.
    for (int i = 0; i < 400 && moved() > 0; ++i)
        Press(Qt::Key_Left);
    EXPECT_EQ(moved(), 0);
}

TEST_F(KeyboardTest, AboutClosesOnReturnAndEscapeAndItsLinksOpenOnReturn) {
    testing::RecordingDialogs quiet;
    // Both Return and Escape have to close the dialog while the focus is on OK.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        AboutDialog about(quiet);
        ShowActive(&about);
        EXPECT_EQ(FocusName(), "cmdOK");
        Press(key);
        EXPECT_FALSE(about.isVisible()) << key;
    }
    const QString web = QStringLiteral(TWINMERE_WEB_ADDRESS);
    // Catches the web address's scheme, so the link's openUrl call is recorded here and no browser
    // starts.
    AddressCatcher catcher(QUrl(web).scheme());
    AboutDialog about(quiet);
    ShowActive(&about);
    // Three Tabs go from "cmdOK" past "cmdSysInfo" and "Label6" to the web link "Label7".
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), "Label7");
    Press(Qt::Key_Return);
    // The link handed over exactly one address, the web address itself, and the dialog stayed
    // open.
    EXPECT_EQ(catcher.opened, QStringList{QUrl(web).toString()});
    EXPECT_TRUE(about.isVisible());
}

// The whole program, run once by pointer and once by keys through the same
// steps: add a profile, change it, delete it, tick a stored one, Go, untick an
// entry, Begin, answer "Backup Finished!", Log, About. Both runs must leave the
// same disk, settings and log.
class WholeProgram {
public:
    struct Outcome {
        // Each entry holds the stored lines after one save, joined by Joined, with the temporary
        // folder written as "<dir>".
        std::vector<std::string> stored;  // the profile lines after each step that saves them
        std::string target, backup, log;
        std::vector<QString> shown;   // the messages and questions, in order
        std::vector<QString> opened;  // the modal dialogs, in order
        QString logOpened;            // what Log handed to xdg-open, the one argument
    };

    WholeProgram() {
        // "new.txt" and "keep.txt" start only in the source and "old.txt" only in the target; "x",
        // "y" and "z" are the folders the editors fill in.
        testing::WriteFile(S + "/new.txt", "n");
        testing::WriteFile(S + "/keep.txt", "k");
        testing::WriteFile(T + "/old.txt", "o");
        for (const char* folder : {"x", "y", "z"})
            testing::MakeFolder(dir / folder);
        WriteProfileLines(t.store, {Line(S, T, Mode::Backup)});
        SaveBackupFolder(t.store, B);
        button_hover::Reset();
        // The application is built after the store is written, so it starts with the one Backup
        // profile and the backup folder.
        app = std::make_unique<Application>(t.services, t.workspace, log);
        ShowActive(&app->main());
    }
    ~WholeProgram() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::string Line(const std::string& s, const std::string& t, Mode mode) {
        return ComposeProfileLine({s, t, mode, PresetOptions(mode)});
    }
    // Takes a snapshot of the store after a step that saves profiles.
    void Saved() { outcome.stored.push_back(Joined(LoadProfileLines(t.store))); }
    // The row of the plan entry whose text holds `name`.
    int PlanRow(const char* name) {
        const Plan& plan = app->preview()->plan();
        for (std::size_t i = 0; i < plan.size(); ++i)
            if (EntryText(plan.at(i)).find(name) != std::string::npos) return static_cast<int>(i);
        // An entry that is missing fails the test but still returns row 0, so the run goes on and
        // its outcome can still be compared.
        ADD_FAILURE() << "no entry for " << name;
        return 0;
    }
    QWidget* Main() { return &app->main(); }
    QListView* Profiles() { return Main()->findChild<QListView*>("List1"); }
    Outcome Finish() {
        // Log runs xdg-open, which records what it was handed a moment after the click.
        if (QTest::qWaitFor([this] { return opener.Called(); }, 10000)) {
            const std::vector<std::string> arguments = opener.Arguments();
            outcome.logOpened = QString::fromStdString(
                Relative(arguments.size() == 1 ? arguments[0] : "<not one argument>"));
        }
        outcome.target = Relative(TreeText(T));
        outcome.backup = Relative(TreeText(B));
        std::string record = testing::ReadFile(log.toStdString());
        const std::size_t date = record.find('[');
        // Only the first bracketed part of the log, the run's date, is replaced, so logs from two
        // runs made at different times compare equal.
        if (date != std::string::npos) record.replace(date, record.find(']') - date + 1, "[DATE]");
        outcome.log = Relative(record);
        outcome.shown = t.dialogs.Texts();
        // Questions and messages may name paths, so the temporary folder is written as "<dir>" in
        // them too.
        for (auto& text : outcome.shown)
            text.replace(QString::fromStdString(dir.path()), "<dir>");
        for (std::string& lines : outcome.stored)
            lines = Relative(lines);
        return outcome;
    }
    std::string Relative(std::string text) const {
        // Replaces every occurrence of the temporary folder's path, not just the first.
        for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;)
            text.replace(at, dir.path().size(), "<dir>");
        return text;
    }

    TempDir dir;
    // Members are initialised in declaration order, so `dir` has to come before these paths that
    // are built from it.
    std::string S = dir / "s", T = dir / "t", B = dir / "bk";
    QString log = QString::fromStdString(dir / "Twinmere.log");
    testing::TestServices t;
    testing::FakeOpener opener{0};  // xdg-open, which Log runs
    // Declared after `t` and `dir`, so the application is destroyed before the services and folder
    // it uses.
    std::unique_ptr<Application> app;
    ModalDriver modal;
    Outcome outcome;
};

WholeProgram::Outcome RunByPointer() {
    WholeProgram p;
    // Hovering lights the resting picture and puts its hot partner on top, so the click goes to
    // that partner: "new1" becomes "new2".
    auto click = [](QWidget* window, const char* name) {
        QWidget* control = window->findChild<QWidget*>(name);
        EXPECT_TRUE(control) << name;
        if (!control) return;
        testing::MoveMouseOver(control);
        // The pointer lit the pair: the hot picture beneath now takes the click.
        QString hot = QString(name);
        if (hot.endsWith('1')) hot.back() = '2';
        QTest::mouseClick(window->findChild<QWidget*>(hot), Qt::LeftButton);
    };
    // Clicks into the box and selects all so the typed path takes the place of what it held.
    auto fill = [](QDialog& editor, const char* box, const std::string& path) {
        auto* edit = editor.findChild<QLineEdit*>(box);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(path));
    };
    auto rowPoint = [&p](int row) {
        return p.Profiles()->visualRect(p.Profiles()->model()->index(row, 0)).center();
    };

    // The handler has to be armed before the click, since the click blocks in the editor's modal
    // loop and the handler runs inside it.
    p.modal.Arm([&](QDialog& editor) {
        p.outcome.opened.push_back(editor.objectName());
        fill(editor, "label3", p.dir / "x");
        fill(editor, "label4", p.dir / "y");
        click(&editor, "queding1");
    });
    click(p.Main(), "new1");
    p.modal.Finish();
    p.Saved();

    // Row 1 is the profile just added; a single click highlights it and the double click then
    // opens the change editor on it.
    QTest::mouseClick(p.Profiles()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    p.modal.Arm([&](QDialog& editor) {
        p.outcome.opened.push_back(editor.objectName());
        fill(editor, "label4", p.dir / "z");
        // Picks Synchronize, which the stored line shows as "<=>".
        QTest::mouseClick(editor.findChild<QWidget*>("op_2"), Qt::LeftButton);
        click(&editor, "queding1");
    });
    QTest::mouseDClick(p.Profiles()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    p.modal.Finish();
    p.Saved();

    // Answers Yes to the deletion, which removes the highlighted profile and leaves the first one.
    p.t.dialogs.answers = {true};
    click(p.Main(), "delete1");
    p.Saved();

    // Clicking the first profile's check mark ticks it, so Go builds a plan from it.
    QTest::mouseClick(p.Profiles()->viewport(), Qt::LeftButton, {},
                      testing::CheckMark(p.Profiles(), 0));
    click(p.Main(), "go1");
    PreviewWindow* preview = p.app->preview();
    EXPECT_TRUE(preview);
    // Without a preview the later steps cannot run, so the partial outcome is returned and the
    // comparison shows what is missing.
    if (!preview) return p.Finish();
    auto* plan = preview->findChild<QListView*>("lb");
    // Unticking "keep.txt" keeps it out of the run and out of the log.
    QTest::mouseClick(plan->viewport(), Qt::LeftButton, {},
                      testing::CheckMark(plan, p.PlanRow("keep.txt")));
    click(preview, "kaishi1");
    click(p.Main(), "log1");
    p.modal.Arm([&](QDialog& about) {
        p.outcome.opened.push_back(about.objectName());
        QTest::mouseClick(about.findChild<QWidget*>("cmdOK"), Qt::LeftButton);
    });
    click(p.Main(), "about1");
    p.modal.Finish();
    return p.Finish();
}

WholeProgram::Outcome RunByKeys() {
    WholeProgram p;
    // Types into the box that has the focus, over what it held.
    auto retype = [](const std::string& path) {
        // Ctrl+A selects all the text in the focused box, so the typed path takes the place of
        // what it held.
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(QString::fromStdString(path));
    };

    // The new-profile editor opens with the focus in the source box; two Tabs reach the target
    // box, and Return presses OK.
    p.modal.Arm([&](QDialog& editor) {
        testing::WaitActive(&editor);
        p.outcome.opened.push_back(editor.objectName());
        retype(p.dir / "x");
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        retype(p.dir / "y");
        Press(Qt::Key_Return);
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    p.modal.Finish();
    testing::WaitActive(p.Main());
    p.Saved();

    // End highlights the last profile, the one just added, as the click on row 1 does in the
    // pointer run.
    Press(Qt::Key_End);  // highlights the new profile
    p.modal.Arm([&](QDialog& editor) {
        testing::WaitActive(&editor);
        p.outcome.opened.push_back(editor.objectName());
        // Two Tabs reach the target box and two more reach the first mode button.
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        retype(p.dir / "z");
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Right);  // Backup to Synchronize
        Press(Qt::Key_Return);
    });
    // Return on the highlighted profile opens the change editor.
    Press(Qt::Key_Return);
    p.modal.Finish();
    testing::WaitActive(p.Main());
    p.Saved();

    p.t.dialogs.answers = {true};
    Press(Qt::Key_Delete);
    p.Saved();

    // Home highlights the first profile and Space ticks it.
    Press(Qt::Key_Home);
    Press(Qt::Key_Space);  // ticks the first profile
    Press(Qt::Key_G, Qt::ControlModifier);
    PreviewWindow* preview = p.app->preview();
    EXPECT_TRUE(preview);
    if (!preview) return p.Finish();
    testing::WaitActive(preview);
    // The focus makes row 0 current, so this many Down presses reach the "keep.txt" entry.
    for (int row = 0; row < p.PlanRow("keep.txt"); ++row)
        Press(Qt::Key_Down);
    Press(Qt::Key_Space);
    // Walks from the list to Begin, checking each stop on the way.
    for (const char* stop : {"Check1", "Label4", "kaishi2"}) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusName().toStdString(), stop);
    }
    Press(Qt::Key_Return);
    // The finished run hands the focus back to the main window, where Ctrl+L opens the log.
    testing::WaitActive(p.Main());
    Press(Qt::Key_L, Qt::ControlModifier);
    p.modal.Arm([&](QDialog& about) {
        testing::WaitActive(&about);
        p.outcome.opened.push_back(about.objectName());
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F1);
    p.modal.Finish();
    return p.Finish();
}

// The main window's keys belong to it. Pressed in the preview they must not
// rebuild the plan the user is unticking (F5, Ctrl+G), offer to delete a
// profile (Delete, then Return), or open a window (Ctrl+N, F1, Ctrl+L); back
// in the main window they act again.
TEST(WholeProgramTest, TheMainWindowsKeysDoNothingInThePreview) {
    WholeProgram p;
    Press(Qt::Key_Home);
    Press(Qt::Key_Space);  // ticks the profile
    Press(Qt::Key_G, Qt::ControlModifier);
    PreviewWindow* preview = p.app->preview();
    ASSERT_TRUE(preview);
    testing::WaitActive(preview);
    ASSERT_EQ(FocusName(), "lb");
    // Space on the current entry, row 0, unticks it; the plan's other two entries stay ticked.
    Press(Qt::Key_Space);  // unticks the first entry
    auto ticks = [&] {
        std::vector<bool> ticked;
        for (std::size_t i = 0; i < preview->plan().size(); ++i)
            ticked.push_back(preview->plan().ticked(i));
        return ticked;
    };
    const std::vector<bool> unticked = ticks();
    ASSERT_EQ(unticked, (std::vector<bool>{false, true, true}));
    const std::vector<std::string> stored = LoadProfileLines(p.t.store);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_F5, Qt::NoModifier},     {Qt::Key_G, Qt::ControlModifier},
                {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_F1, Qt::NoModifier},
                {Qt::Key_L, Qt::ControlModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        // An empty handler still records any dialog that opens, so Finish returns "" only if none
        // did.
        p.modal.Arm([](QDialog&) {});
        Press(k.key, k.modifiers);
        EXPECT_EQ(p.modal.Finish(), "");
        // The same preview, still visible and with its ticks unchanged, shows that neither F5 nor
        // Ctrl+G rebuilt the plan.
        ASSERT_EQ(p.app->preview(), preview);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(FocusName(), "lb");
        EXPECT_EQ(ticks(), unticked);
    }
    EXPECT_TRUE(p.t.dialogs.shown.empty());
    // Waits 300 ms to make sure Ctrl+L never ran the opener.
    EXPECT_FALSE(QTest::qWaitFor([&] { return p.opener.Called(); }, 300));
    EXPECT_EQ(LoadProfileLines(p.t.store), stored);
    // Delete followed by Return removed no profile from the main window's list.
    EXPECT_EQ(p.Main()->findChild<ProfileListModel*>()->rowCount(), 1);

    ShowActive(p.Main());
    // Back in the main window, F5 rebuilds the plan, and every entry is ticked again.
    Press(Qt::Key_F5);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true}));
}

TEST(WholeProgramTest, KeysLeaveWhatThePointerLeaves) {
    const WholeProgram::Outcome pointer = RunByPointer();
    const WholeProgram::Outcome keys = RunByKeys();

    // What the steps must have done, by either hand.
    const std::string s = "<dir>/s", t = "<dir>/t";
    // Each stored line has the two folders, then fifty spaces, then the option code between bars.
    const std::string pad(50, ' ');
    const std::string first = "|" + s + "| => |" + t + "|" + pad + "|0000|";
    // One snapshot for each save: the profile added with x and y, then changed to z and
    // Synchronize, then deleted, leaving the first line alone.
    EXPECT_EQ(pointer.stored, (std::vector<std::string>{
                                  first + "\n|<dir>/x| => |<dir>/y|" + pad + "|0000|",
                                  first + "\n|<dir>/x| <=> |<dir>/z|" + pad + "|1101|",
                                  first,
                              }));
    // "new.txt" reached the target and "keep.txt" did not, being unticked; "old.txt" ended up in
    // the backup folder.
    EXPECT_EQ(pointer.target, "new.txt = n\n");
    EXPECT_EQ(pointer.backup, "old.txt = o\n");
    EXPECT_NE(pointer.log.find("|New File|      |" + s + "/new.txt| => |" + t + "/|"),
              std::string::npos);
    // The unticked entry never appears in the log.
    EXPECT_EQ(pointer.log.find("keep.txt"), std::string::npos);
    EXPECT_EQ(pointer.shown, (std::vector<QString>{"Are you sure you want to delete this profile?",
                                                   "Backup Finished!"}));
    EXPECT_EQ(pointer.opened, (std::vector<QString>{"addfolder", "chgfolder", "frmAbout"}));
    EXPECT_EQ(pointer.logOpened, "<dir>/Twinmere.log");

    // Every part of the key run must match the pointer run, which has just been checked against
    // the fixed expectations.
    EXPECT_EQ(keys.stored, pointer.stored);
    EXPECT_EQ(keys.target, pointer.target);
    EXPECT_EQ(keys.backup, pointer.backup);
    EXPECT_EQ(keys.log, pointer.log);
    EXPECT_EQ(keys.shown, pointer.shown);
    EXPECT_EQ(keys.opened, pointer.opened);
    EXPECT_EQ(keys.logOpened, pointer.logOpened);
}

}  // namespace
}  // namespace twinmere

#include "keyboard_test.moc"
