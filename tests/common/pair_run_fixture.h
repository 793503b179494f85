// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A source, a target and a backup folder in a fresh temporary folder, with
// the one profile between them planned, ticked and carried out over the file
// system FS (the real one, or one that fails on purpose).

#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "engine/execute.h"
#include "engine/workspace.h"
#include "model/plan.h"

namespace twinmere::testing {

template <class FS>
class PairRunFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t", B = dir / "bk/";
    FS disk;
    CollectingReporter reporter;
    RecordingProgress progress;
    Workspace workspace{disk, reporter};
    Plan& plan = workspace.plan();
    std::string log;

    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
        MakeFolder(B);
        workspace.SetBackupFolder(B);
    }
    void BuildFor(const std::string& code = "0000") {
        BuildPlanFromLines(workspace, {{PairLine(S, T, code), true}});
    }
    std::size_t Run(bool backup = true) {
        return CarryOut(disk, reporter, plan, progress, log, backup, B);
    }
};

}  // namespace twinmere::testing
