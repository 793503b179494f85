// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>

#include "ui/plan_model.h"

namespace twinmere {
namespace {

// Fills a plan with `count` New File entries, file0 first, and ticks them all.
void FillPlan(PlanModel& model, Plan& plan, int count) {
    // Rebuild takes the whole change as one lambda, so filling the plan yields one model reset
    // however many entries are added (the first test expects exactly one for 100000).
    model.Rebuild([&plan, count] {
        plan.clear();
        // Counting down and inserting each entry at the start of the New File group puts every
        // later insert ahead of the earlier ones: for count 3, file2 goes in, then file1 before
        // it, then file0, so row i holds file i.
        for (int i = count - 1; i >= 0; --i)
            plan.InsertAt(
                plan.GroupStart(ActionKind::NewFile),
                PlanEntry{ActionKind::NewFile, "/s/file" + std::to_string(i), "/t/", false});
        // Entries are inserted unticked and then ticked together, inside the same Rebuild.
        plan.TickAll();
    });
}

TEST(PlanModelTest, AHundredThousandEntriesAreRowsWhoseChecksAreThePlansTicks) {
    Plan plan;
    PlanModel model(plan);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    FillPlan(model, plan, 100000);
    // A single reset rather than one row signal per entry.
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model.rowCount(), 100000);

    const QModelIndex row = model.index(54321);
    // The row's display text is the plan entry's EntryText, and the next line pins its exact
    // layout.
    EXPECT_EQ(row.data().toString(), QString::fromStdString(EntryText(model.plan().at(54321))));
    EXPECT_EQ(row.data().toString(), "|New File|      |/s/file54321| => |/t/|");
    EXPECT_EQ(row.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(row) & Qt::ItemIsUserCheckable);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A check change writes through to the plan's ticked flag and signals only the changed row.
    EXPECT_TRUE(model.setData(row, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.plan().at(54321).ticked);
    EXPECT_EQ(row.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // One of the 100000 entries unticked leaves 99999.
    EXPECT_EQ(model.plan().TickedCount(), 99999u);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 54321);

    EXPECT_TRUE(model.setData(row, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.plan().at(54321).ticked);
}

TEST(PlanModelTest, OnlyTheCheckCanBeSetAndOnlyOnARow) {
    Plan plan;
    PlanModel model(plan);
    FillPlan(model, plan, 3);
    // Only CheckStateRole is writable; a display edit is refused.
    EXPECT_FALSE(model.setData(model.index(1), "other text", Qt::DisplayRole));
    // Row 3 is one past the end of a three-row plan, so it can be neither set nor read.
    EXPECT_FALSE(model.setData(model.index(3), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.data(model.index(3)).isValid());
    // Rows have no children: the model is a flat list.
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    // The refused calls above left every tick as FillPlan set it.
    EXPECT_EQ(model.plan().TickedCount(), 3u);
}

// A name holding a bidi override, a line break or bytes that are not UTF-8
// shows each as a visible code, so the rest of the entry (its destination
// above all) reads as it is and on one line.
TEST(PlanModelTest, HostileNamesShowEveryCharacterUnambiguously) {
    // Each case pairs a raw source name with the text the row should show in its place.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"/s/a\u202Etxt.exe", "/s/a<U+202E>txt.exe"},   {"/s/line\nrest", "/s/line<U+000A>rest"},
        {"/s/cr\rrest", "/s/cr<U+000D>rest"},           {"/s/latin\xE9.txt", "/s/latin<0xE9>.txt"},
        {"/s/\u05D0\u05D1.txt", "/s/\u05D0\u05D1.txt"},  // Hebrew letters are letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Plan plan;
        PlanModel model(plan);
        model.Rebuild([&] {
            plan.InsertAt(plan.GroupStart(ActionKind::NewFile),
                          PlanEntry{ActionKind::NewFile, c.name, "/t/", true});
        });
        // The expected row is the fixed New File layout with the shown form of the name in it.
        const QString expected =
            QString::fromUtf8("|New File|      |") + QString::fromUtf8(c.shown) + "| => |/t/|";
        EXPECT_EQ(model.index(0).data().toString(), expected);
        // The tooltip carries the same escaped text as the row.
        EXPECT_EQ(model.index(0).data(Qt::ToolTipRole).toString(), expected);
        EXPECT_FALSE(model.index(0).data().toString().contains('\n'));
    }
}

}  // namespace
}  // namespace twinmere
