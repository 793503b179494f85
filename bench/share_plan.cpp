// SPDX-License-Identifier: GPL-3.0-or-later
// A plan build over a network share, as the comparison sees one: the real
// file system, each listing held back by one round trip (a sleep), blocks
// read or not. Reads with the pool as the program sizes it, or with "one"
// with a single reader beside the walk, as a pool that never grows would.
// Prints the number of entries.
// Usage: twinmere-bench-share SOURCE TARGET ROUND_TRIP_US [one]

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
    if (argc > 4 && std::string(argv[4]) == "one")
        comparer.SetReadAhead({1, ReadAheadSettings{}.mostHeld, true});
    comparer.StartPlan();
    comparer.SetOptions(ReadOptionCode("0000"));
    comparer.CompareFolders(std::string(argv[1]) + "/", std::string(argv[2]) + "/");
    std::printf("%zu\n", plan.size());
    return reporter.reports == 0 ? 0 : 1;
}
