// SPDX-License-Identifier: GPL-3.0-or-later
// FieldOf on any text and any field number agrees with a plain reading of
// the rule: field n lies between the (2n-1)-th and the 2n-th bar.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/fields.h"

namespace {

std::string Reference(std::string_view text, int n) {
    if (n < 1) return {};
    std::vector<std::size_t> bars;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '|') bars.push_back(i);
    const std::size_t close = 2 * static_cast<std::size_t>(n) - 1;  // 0-based index of bar 2n
    if (bars.size() <= close) return {};
    const std::size_t open = bars[close - 1];
    return std::string(text.substr(open + 1, bars[close] - open - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Two bytes of field number, negative ones included, then the text.
    const int n = static_cast<std::int8_t>(data[0]) * 256 + data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    if (twinmere::FieldOf(text, n) != Reference(text, n)) __builtin_trap();
    return 0;
}
