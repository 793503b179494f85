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

}  // namespace

std::string FolderBackupName(FileSystem& fs, const std::string& B, const std::string& folder) {
    const std::string base = B + GetBaseName(folder);
    return FirstFree(fs, B + GetFileName(folder),
                     [&](std::uint64_t k) { return base + "(" + std::to_string(k) + ")"; });
}

std::string FileBackupName(FileSystem& fs, const std::string& B, const std::string& file) {
    const std::string base = B + GetBaseName(file);
    const std::string extension = GetExtensionName(file);
    return FirstFree(fs, B + GetFileName(file), [&](std::uint64_t k) {
        return base + "(" + std::to_string(k) + ")." + extension;
    });
}

}  // namespace twinmere
