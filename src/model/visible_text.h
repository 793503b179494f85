// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names come from other people's disks and may hold anything a file system
// allows: line breaks that would start a forged line in the log, or bidi
// controls that make "gpj.exe" read as "exe.jpg". Wherever a name is shown
// to a person (the log, the preview, the command line's messages) it passes
// through here first, so what is read is what is on the disk.

#include <string>
#include <string_view>

namespace twinmere {

// The text with every character that would not show as itself made visible
// as "<U+XXXX>" (four or more hexadecimal digits): C0 and C1 controls, DEL,
// and the bidi controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069). A byte that is not part of valid UTF-8 shows as "<0xNN>". Every
// other character, and so any ordinary name, is kept as it is.
std::string VisibleText(std::string_view text);

// Whether VisibleText would change the text.
bool NeedsVisibleForm(std::string_view text);

}  // namespace twinmere
