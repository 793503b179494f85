// SPDX-License-Identifier: GPL-3.0-or-later
// A plan build over a network share, as the comparison sees one: the real
// file system, each listing held back by one round trip (a sleep), blocks
// read or not. Reads with the pool as the program sizes it, with "one"
// with a single reader beside the walk, as a pool that never grows would,
// or with "full" with all its readers from the first listing on, as a pool
// that knew the disk's answer in advance would. Prints the number of
// entries. With a round trip of 0 it is the plan of twinmere-cli on the
// folders as they are (a network share's own waits included).
// Usage: twinmere-bench-share SOURCE TARGET ROUND_TRIP_US [one|full]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/compare.h"
#include "platform/posix_file_system.h"
#include "support/error_reporter.h"

namespace {

using namespace twinmere;

class FarShare : public PosixFileSystem {
public:
    explicit FarShare(std::chrono::microseconds roundTrip) : roundTrip_(roundTrip) {}
    Result<FolderListing> ListFolder(const std::string& path) override {
        std::this_thread::sleep_for(roundTrip_);
        return PosixFileSystem::ListFolder(path);
    }

private:
    const std::chrono::microseconds roundTrip_;
};

class Counting : public ErrorReporter {
public:
    void Report(const ErrorReport&) override { ++reports; }
    int reports = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    FarShare share(std::chrono::microseconds(std::atoi(argv[3])));
    Counting reporter;
    Plan plan;
    Comparer comparer(share, reporter, plan);
    const std::string readers = argc > 4 ? argv[4] : "";
    if (readers == "one") comparer.SetReadAhead({1, ReadAheadSettings{}.mostHeld, true});
    if (readers == "full")
        comparer.SetReadAhead({ReadAheadSettings{}.threads, ReadAheadSettings{}.mostHeld, true});
    comparer.StartPlan();
    comparer.SetOptions(ReadOptionCode("0000"));
    comparer.CompareFolders(std::string(argv[1]) + "/", std::string(argv[2]) + "/");
    std::printf("%zu\n", plan.size());
    return reporter.reports == 0 ? 0 : 1;
}
