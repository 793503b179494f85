// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace twinmere {

// FieldOf: field n (from 1) of a "|"-separated line, the text between its
// (2n-1)-th and 2n-th bar; empty when the line has too few bars. Works on
// text of any length.
std::string FieldOf(std::string_view text, int n);

}  // namespace twinmere
