// twinmere-cli: the headless companion, for scripted runs and benchmarks.

#include <CLI/CLI.hpp>

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "cli/stream_reporter.h"
#include "engine/plan_build.h"
#include "model/path_names.h"
#include "model/profile.h"
#include "platform/posix_file_system.h"

namespace {

using namespace twinmere;

using PairArgs = std::vector<std::array<std::string, 3>>;

// Each --pair is one ticked profile with that option code.
std::vector<ProfileRow> RowsFromPairs(const PairArgs& pairs) {
    std::vector<ProfileRow> rows;
    for (const auto& [source, target, code] : pairs) {
        std::string line = "|" + source + "| => |" + target + "|" + std::string(50, ' ') + "|" +
                           code + "|";
        rows.push_back({std::move(line), true});
    }
    return rows;
}

int RunPlan(const PairArgs& pairs) {
    PosixFileSystem fs;
    StreamReporter reporter(std::cerr);
    Plan plan;
    BuildPlan(fs, reporter, RowsFromPairs(pairs), {}, plan);
    std::string out;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        out += EntryText(plan.at(i));
        out += '\n';
        if (out.size() > (1 << 20)) {
            std::cout << out;
            out.clear();
        }
    }
    std::cout << out << std::flush;
    return reporter.reported() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Twinmere's headless companion: plans and runs folder pairs without windows."};
    app.require_subcommand(1);

    PairArgs planPairs;
    CLI::App* plan = app.add_subcommand(
        "plan", "Print the plan for the given folder pairs, one entry per line, in plan order.");
    plan->add_option("--pair", planPairs,
                     "SOURCE TARGET CODE: a profile to compare; CODE is four 0/1 characters "
                     "(direction, overwrite, lacking, excess), e.g. 0000 for Backup, 1101 for "
                     "Synchronize. Repeat for more profiles.")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "twinmere-cli: " << e.what() << "\n"
                  << "usage: twinmere-cli plan --pair SOURCE TARGET CODE [--pair ...]  (see --help)\n";
        return 2;
    }
    if (*plan) return RunPlan(planPairs);
    return 2;
}
