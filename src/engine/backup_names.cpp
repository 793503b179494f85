// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/backup_names.h"

#include <cstdint>

#include "model/path_names.h"

namespace twinmere {

namespace {

// Any item already standing at a name makes it taken, whatever its kind, so
// a backup copy never lands on top of something else.
template <class Form>
std::string FirstFree(FileSystem& fs, const std::string& plain, Form form) {
    if (!fs.PathExists(plain)) return plain;
    std::uint64_t k = 1;
    std::string candidate = form(k);
    while (fs.PathExists(candidate))
        candidate = form(++k);
    return candidate;
}

// The longest name a folder entry may have, in bytes.
constexpr std::size_t kNameMax = 255;

// base + suffix, with base cut short (at a character boundary) where the
// whole would not fit in one name; a name at the limit that collides must
// still find a free place rather than stop the run.
std::string Fitted(const std::string& base, const std::string& suffix) {
    if (base.size() + suffix.size() <= kNameMax) return base + suffix;
    std::size_t keep = suffix.size() < kNameMax ? kNameMax - suffix.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    return base.substr(0, keep) + suffix;
}

}  // namespace

std::string FolderBackupName(FileSystem& fs, const std::string& B, const std::string& folder) {
    const std::string base = GetBaseName(folder);
    return FirstFree(fs, B + GetFileName(folder), [&](std::uint64_t k) {
        return B + Fitted(base, "(" + std::to_string(k) + ")");
    });
}

std::string FileBackupName(FileSystem& fs, const std::string& B, const std::string& file) {
    const std::string base = GetBaseName(file);
    const std::string extension = GetExtensionName(file);
    return FirstFree(fs, B + GetFileName(file), [&](std::uint64_t k) {
        return B + Fitted(base, "(" + std::to_string(k) + ")." + extension);
    });
}

}  // namespace twinmere
