// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "model/plan.h"

namespace twinmere {

namespace {

std::string Entries(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// Bytes in the short form alone from a KiB up ("1.5 GiB").
std::string CompactBytes(std::int64_t bytes) {
    return bytes >= 1024 ? ShortBytes(static_cast<double>(bytes)) : BytesText(bytes);
}

std::string Labelled(const std::string& label, const KindFigures& k, FigureWords words) {
    std::string head = label + ":";
    head.resize(std::max<std::size_t>(head.size() + 1, 17), ' ');
    head += Entries(k.entries) + ", ";
    const std::string line = head + BytesText(k.copy) + " " + words.copy + ", " +
                             BytesText(k.backup) + " " + words.backup;
    // A summary fits an 80-column terminal: exact byte counts give way to
    // the short form when both would not (JSON keeps them exact).
    if (line.size() <= 80) return line;
    return head + CompactBytes(k.copy) + " " + words.copy + ", " + CompactBytes(k.backup) + " " +
           words.backup;
}

std::string Object(const std::string& label, const KindFigures& k) {
    return "{\"summary\":\"" + label + "\",\"entries\":" + std::to_string(k.entries) +
           ",\"copy\":" + std::to_string(k.copy) + ",\"backup\":" + std::to_string(k.backup) + "}";
}

}  // namespace

std::string ShortBytes(double bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else
        std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
    return text;
}

std::string BytesText(std::int64_t bytes) {
    std::string text = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes >= 1024) text += " (" + ShortBytes(static_cast<double>(bytes)) + ")";
    return text;
}

std::string DurationText(double seconds) {
    if (seconds >= 60) return ClockText(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string ClockText(double seconds) {
    char text[32];
    const long long whole = std::llround(std::max(seconds, 0.0));
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    return text;
}

namespace {

// Bits and owners brought over, and names given another case, copy no
// data: those lines are told only when the plan has such entries, so a plan
// without them reads as it always did.
bool TellsOnlyWhenSome(std::size_t kind, const PlanFigures& figures) {
    return (kind == static_cast<std::size_t>(ActionKind::UpdateAttributes) ||
            kind == static_cast<std::size_t>(ActionKind::Rename)) &&
           figures.kinds[kind].entries == 0;
}

}  // namespace

std::vector<std::string> FigureLines(const PlanFigures& figures, FigureWords words) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < kKindCount; ++k) {
        if (TellsOnlyWhenSome(k, figures)) continue;
        lines.push_back(
            Labelled(std::string(KindName(static_cast<ActionKind>(k))), figures.kinds[k], words));
    }
    lines.push_back(Labelled("Total", figures.Total(), words));
    return lines;
}

std::vector<std::string> FigureObjects(const PlanFigures& figures) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < kKindCount; ++k) {
        if (TellsOnlyWhenSome(k, figures)) continue;
        lines.push_back(
            Object(std::string(KindName(static_cast<ActionKind>(k))), figures.kinds[k]));
    }
    lines.push_back(Object("Total", figures.Total()));
    return lines;
}

}  // namespace twinmere
