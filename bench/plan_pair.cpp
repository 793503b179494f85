// Prints the plan of one folder pair, one entry per line, as `twinmere-cli
// plan --pair` does, with the way of comparing files chosen here until the
// command line offers it. Problems go to standard error; exit status 1 when
// there were any.
// Usage: twinmere-bench-plan [--content] SOURCE TARGET CODE

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/plan_build.h"
#include "model/profile.h"
#include "platform/posix_file_system.h"

namespace {

class PrintingReporter : public twinmere::ErrorReporter {
public:
    void Report(const twinmere::ErrorReport& r) override {
        std::fprintf(stderr, "%s.%s: %d %s\n", r.module.c_str(), r.procedure.c_str(), r.number,
                     r.description.c_str());
        reported = true;
    }
    bool reported = false;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace twinmere;
    const bool content = argc == 5 && std::strcmp(argv[1], "--content") == 0;
    if (argc != 4 + (content ? 1 : 0)) {
        std::fprintf(stderr, "usage: twinmere-bench-plan [--content] SOURCE TARGET CODE\n");
        return 2;
    }
    char** pair = argv + (content ? 2 : 1);
    PosixFileSystem fs;
    PrintingReporter reporter;
    Plan plan;
    BuildPlan(fs, reporter, {{ComposeProfileLine(pair[0], Mode::Backup, pair[1], pair[2]), true}},
              {}, plan, content ? FileComparison::Content : FileComparison::TimeAndSize);
    for (std::size_t i = 0; i < plan.size(); ++i)
        std::printf("%s\n", EntryText(plan.at(i)).c_str());
    return reporter.reported ? 1 : 0;
}
