// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Random pairs of folder trees for the comparison's tests: nested folders,
// regular files and links of several sizes, contents and targets, and a few
// whole-second times, so that both sides often hold the same name, sometimes
// as different kinds, with equal times and yet different sizes, bytes or
// link targets. No pipes, sockets or devices.

#include <cstdint>
#include <string>
#include <utility>

namespace twinmere::testing {

// A small deterministic generator (the standard distributions differ between libraries).
struct Rng {
    std::uint64_t s;
    std::uint64_t Below(std::uint64_t n) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (s >> 33) % n;
    }
};

class TreeMaker {
public:
    // Links point into `elsewhere`, a folder outside both trees that holds a file "file".
    TreeMaker(Rng& rng, std::string elsewhere) : rng_(rng), elsewhere_(std::move(elsewhere)) {}

    // Lays out the existing folders s and t (no trailing separator) as a pair,
    // with common subfolders up to three levels down.
    void Pair(const std::string& s, const std::string& t, int depth = 0);

private:
    enum class Kind { None, Folder, File, FileLink, FolderLink };
    Kind RandomKind();
    void Make(const std::string& path, Kind kind);

    Rng& rng_;
    std::string elsewhere_;
};

}  // namespace twinmere::testing
