#include "cli/cli_progress.h"

namespace twinmere {

void CliRunWindows::ShowDone(std::size_t done) {
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total_) + "] " + entry_;
    if (!terminal_) {
        progress_ << line << '\n' << std::flush;
        return;
    }
    constexpr std::size_t kWidth = 100;  // keeps the live line on one terminal row
    if (line.size() > kWidth) line = line.substr(0, kWidth - 3) + "...";
    progress_ << "\r\x1b[K" << line << std::flush;
    liveLine_ = true;
}

void CliRunWindows::CloseProgressAndPreview() {
    if (liveLine_) progress_ << "\r\x1b[K" << std::flush;
    liveLine_ = false;
}

}  // namespace twinmere
