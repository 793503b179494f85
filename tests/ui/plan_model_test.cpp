#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>

#include "ui/plan_model.h"

namespace twinmere {
namespace {

// Fills a plan with `count` New File entries, file0 first, and ticks them all.
void FillPlan(PlanModel& model, Plan& plan, int count) {
    model.Rebuild([&plan, count] {
        plan.clear();
        for (int i = count - 1; i >= 0; --i)
            plan.InsertAt(
                plan.GroupStart(ActionKind::NewFile),
                PlanEntry{ActionKind::NewFile, "/s/file" + std::to_string(i), "/t/", false});
        plan.TickAll();
    });
}

TEST(PlanModelTest, AHundredThousandEntriesAreRowsWhoseChecksAreThePlansTicks) {
    Plan plan;
    PlanModel model(plan);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    FillPlan(model, plan, 100000);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model.rowCount(), 100000);

    const QModelIndex row = model.index(54321);
    EXPECT_EQ(row.data().toString(), QString::fromStdString(EntryText(model.plan().at(54321))));
    EXPECT_EQ(row.data().toString(), "|New File|      |/s/file54321| => |/t/|");
    EXPECT_EQ(row.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(row) & Qt::ItemIsUserCheckable);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(row, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.plan().at(54321).ticked);
    EXPECT_EQ(row.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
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
    EXPECT_FALSE(model.setData(model.index(1), "other text", Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(3), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.data(model.index(3)).isValid());
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    EXPECT_EQ(model.plan().TickedCount(), 3u);
}

}  // namespace
}  // namespace twinmere
