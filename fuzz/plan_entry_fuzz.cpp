// SPDX-License-Identifier: GPL-3.0-or-later
// Plan entry texts for any kind and paths keep their prefix (17 characters,
// the kind's name padded; a longer name unpadded) and give their fields back; a plan filled in any
// order of kinds stays grouped, each group newest first.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/fields.h"
#include "model/plan.h"

using namespace twinmere;

namespace {

ActionKind PickKind(FuzzedDataProvider& in) {
    return static_cast<ActionKind>(in.ConsumeIntegralInRange<int>(0, kKindCount - 1));
}

void CheckText(ActionKind kind, const std::string& from, const std::string& to) {
    const std::string text = EntryText(kind, from, to);
    const std::string name(KindName(kind));
    const std::size_t third = std::max<std::size_t>(16, name.size() + 2);  // the third bar
    if (text.size() < third + 2 || text[0] != '|' || text[name.size() + 1] != '|' ||
        text[third] != '|' || text.compare(1, name.size(), name) != 0)
        __builtin_trap();
    if (FieldOf(text, 1) != name) __builtin_trap();
    if (from.find('|') != std::string::npos || to.find('|') != std::string::npos) return;
    const bool deletion = kind == ActionKind::DeleteFolder || kind == ActionKind::DeleteFile;
    if (FieldOf(text, 2) != from || FieldOf(text, 3) != (deletion ? "" : to)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Plan plan;
    std::size_t inserted = 0;
    while (in.remaining_bytes() > 0 && inserted < 64) {
        const ActionKind kind = PickKind(in);
        const std::string from = in.ConsumeRandomLengthString(256);
        const std::string to = in.ConsumeRandomLengthString(256);
        CheckText(kind, from, to);
        if (in.ConsumeBool()) {  // a position that is not the head of the group is refused
            const std::size_t wrong = in.ConsumeIntegralInRange<std::size_t>(0, plan.size() + 1);
            if (wrong != plan.GroupStart(kind)) {
                try {
                    plan.InsertAt(wrong, PlanEntry{kind, from, to, false});
                    __builtin_trap();
                } catch (const std::logic_error&) {
                }
            }
        }
        plan.InsertAt(plan.GroupStart(kind),
                      PlanEntry{kind, from + "#" + std::to_string(inserted), to, false});
        ++inserted;
    }
    if (plan.size() != inserted) __builtin_trap();
    // Grouped by kind in order; within a group the entry inserted last stands first.
    for (std::size_t i = 1; i < plan.size(); ++i) {
        const PlanEntry& a = plan.at(i - 1);
        const PlanEntry& b = plan.at(i);
        if (a.kind > b.kind) __builtin_trap();
        auto serial = [](const PlanEntry& e) {
            return std::stoul(e.from.substr(e.from.rfind('#') + 1));
        };
        if (a.kind == b.kind && serial(a) < serial(b)) __builtin_trap();
    }
    return 0;
}
