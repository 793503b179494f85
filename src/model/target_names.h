// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names as the disks users back up to see them. A USB stick or a Windows
// share takes "Photo.JPG" and "photo.jpg" for one file, and refuses names a
// Linux folder holds without a second thought ("a:b", "con.txt", "notes.").

#include <string>
#include <string_view>

namespace twinmere {

// The name with letters of one case, so that two names a case-blind file
// system takes for one file give one key. Covers ASCII and the common
// alphabets of Unicode (Latin-1, Latin Extended-A, Greek, Cyrillic); bytes
// that are not UTF-8 stay as they are.
std::string CaseBlindKey(std::string_view name);

// Why a file system with Windows' rules for names (FAT, exFAT, SMB shares)
// cannot hold `name`, or empty when it can: a character it keeps for itself,
// a control character, a trailing dot or space, a device name, or more
// than 255 characters.
std::string WhyWindowsRefuses(std::string_view name);

}  // namespace twinmere
