#pragma once
// How twinmere-cli run shows its progress on standard error: one line per
// entry into a file or pipe, one live line on a terminal.

#include <cstddef>
#include <ostream>
#include <string>

#include "engine/run_driver.h"

namespace twinmere {

class CliRunWindows : public RunWindows, public RunProgress {
public:
    CliRunWindows(std::ostream& progress, std::ostream& out, bool terminal)
        : progress_(progress), out_(out), terminal_(terminal) {}

    void HideMainAndPreview() override {}
    void ShowProgress(std::size_t total) override { total_ = total; }
    RunProgress& Progress() override { return *this; }
    void CloseProgressAndPreview() override;
    void ShowMain() override {}
    void SayFinished() override { out_ << "Backup Finished!" << std::endl; }

    void ShowEntry(const std::string& entryText) override { entry_ = entryText; }
    void ShowDone(std::size_t done) override;
    void Yield() override {}

private:
    std::ostream& progress_;
    std::ostream& out_;
    bool terminal_;
    std::size_t total_ = 0;
    std::string entry_;
    bool liveLine_ = false;
};

}  // namespace twinmere
