// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the item copies and the tree walks share: the kinds of entries, reading
// a folder's entries, renaming, and climbing back up a level by identity.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "platform/unique_fd.h"

namespace twinmere::tree {

Status Errno();
// The failure errno tells of, at the item shown.
Status ErrnoAt(const std::string& shown);
// Metadata a file system may simply not keep (FAT through FUSE answers
// ENOSYS to chmod), as opposed to a failing disk.
bool CannotKeep(int error);

enum class Kind { Folder, File, Other };
Kind KindOf(mode_t mode);
// What a stat says of an item, as the engine knows it.
ItemState StateOfStat(const struct stat& st);
Attributes AttributesOf(const struct stat& st);

struct Entry {
    std::string name;
    Kind kind;
};

// Every entry of an open folder, in byte order of names. An entry whose type
// the file system leaves out is looked at; one that vanished meanwhile is left out.
Status ReadEntries(int dirFd, std::vector<Entry>& out);
// Renames within one folder; noReplace refuses to replace anything where
// the file system can tell.
Status Rename(int at, const std::string& from, const std::string& to, bool noReplace);
// Opens ".." of an open folder and checks that it is the folder recorded on
// the way down: a folder moved meanwhile must not lead the walk elsewhere.
Result<Fd> Up(int from, const Identity& expected, const std::string& shown);
// A folder that was listed as one and cannot be opened as one now (errno
// set by the failed open): a link or a file put in its place is never followed.
Status NotAFolderNow(const std::string& shown);
std::string Joined(const std::string& folder, const std::string& name);

}  // namespace twinmere::tree
