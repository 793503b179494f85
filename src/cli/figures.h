// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How twinmere-cli writes counts, bytes, rates and times for people.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/entry_sizes.h"

namespace twinmere {

// "512 bytes", "1536 bytes (1.5 KiB)": the exact count, then a rounded one
// from 1 KiB on.
std::string BytesText(std::int64_t bytes);
// "1.5 KiB", "512 B": rounded only, for the progress line.
std::string ShortBytes(double bytes);
// "0.84 s", "1:02:03": how long something took.
std::string DurationText(double seconds);
// "0:07", "1:02:03": how long something will take.
std::string ClockText(double seconds);

// The words a figures line uses: "to copy" and "to back up" for a plan,
// "copied" and "backed up" for a run.
struct FigureWords {
    const char* copy;
    const char* backup;
};
inline constexpr FigureWords kPlanWords{"to copy", "to back up"};
inline constexpr FigureWords kRunWords{"copied", "backed up"};

// One line per kind, in plan order, then "Total":
// "New File:        3 entries, 1536 bytes (1.5 KiB) to copy, 0 bytes to back up"
std::vector<std::string> FigureLines(const PlanFigures& figures, FigureWords words);

// The same figures as JSON objects, one per line: {"summary":"New File",
// "entries":3,"copy":1536,"backup":0}, then {"summary":"Total",...}.
std::vector<std::string> FigureObjects(const PlanFigures& figures);

}  // namespace twinmere
