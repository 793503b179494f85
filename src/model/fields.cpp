// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/fields.h"

namespace twinmere {

std::string FieldOf(std::string_view text, int n) {
    if (n < 1) return {};
    std::size_t from = 0;
    // Skips 2n-1 bars, counted in long so that a large n cannot overflow int: in "|New File|
    // |a|", field 2 begins after the third bar and is "a".
    for (long i = 0; i < 2L * n - 1; ++i) {
        std::size_t bar = text.find('|', from);
        if (bar == std::string_view::npos) return {};
        from = bar + 1;
    }
    std::size_t closing = text.find('|', from);
    if (closing == std::string_view::npos) return {};
    return std::string(text.substr(from, closing - from));
}

}  // namespace twinmere
