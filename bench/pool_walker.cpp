// SPDX-License-Identifier: GPL-3.0-or-later
// The practical limit of a comparison with many reads in flight: the work of
// the one-thread walker (min_walker.cpp: readdir and one lstat per entry on
// the folders both trees have, names joined per folder pair, file times
// compared), spread over N threads taking folder pairs from one shared stack
// as they are found. It keeps no order and builds no plan; prints nothing.
// Usage: twinmere-bench-pool-walk THREADS SOURCE TARGET

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "walker_listing.h"

namespace {

class Pool {
public:
    explicit Pool(std::pair<std::string, std::string> root) { stack_.push_back(std::move(root)); }

    void Work() {
        for (;;) {
            std::pair<std::string, std::string> pair;
            {
                std::unique_lock lock(mutex_);
                more_.wait(lock, [&] { return !stack_.empty() || busy_ == 0; });
                if (stack_.empty()) return;  // nothing left and nobody can add more
                pair = std::move(stack_.back());
                stack_.pop_back();
                ++busy_;
            }
            std::vector<std::pair<std::string, std::string>> common;
            differing_ += Compare(pair.first, pair.second, common);
            std::lock_guard lock(mutex_);
            for (auto& c : common)
                stack_.push_back(std::move(c));
            --busy_;
            more_.notify_all();
        }
    }

private:
    static long Compare(const std::string& s, const std::string& t,
                        std::vector<std::pair<std::string, std::string>>& common) {
        return walker::CompareFolderPair(s, t, [&](const std::string& a, const std::string& b) {
            common.emplace_back(a, b);
            return 0L;
        });
    }

    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<std::pair<std::string, std::string>> stack_;
    int busy_ = 0;
    std::atomic<long> differing_{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int threads = std::max(1, std::atoi(argv[1]));
    Pool pool({argv[2], argv[3]});
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] { pool.Work(); });
    for (std::thread& w : workers)
        w.join();
    return 0;
}
