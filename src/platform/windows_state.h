// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a WindowsFileSystem keeps between calls: the open roots and their
// locks, and the walk from a root to any item beneath it. Built on Windows
// only.

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows_file_system.h"
#include "platform/windows_handles.h"

namespace twinmere {

struct WindowsFileSystem::State {
    using Handle = windows::Handle;
    struct Root {
        std::string path;   // as the user named it, without a trailing separator
        std::wstring wide;  // LongPath of it, to find the paths beneath it
        Handle handle;      // the folder, opened once; none when it does not exist
        FolderPlace::Id id{};
        bool locked = false;
    };
    struct Opened {
        Handle handle;
        bool link = false;  // the item is a link, opened as itself
    };
    struct Located {
        const Root* root;
        std::vector<std::wstring> names;  // from the root down, none for the root itself
    };
    // The folder that holds an item, opened, and the item's name in it.
    struct Parent {
        Handle folder;
        std::wstring name;
        std::wstring wide;  // the item's full path, for what only a path tells
    };

    std::vector<Root> roots;
    bool rootsOpen = false;
    std::vector<Handle> locks;  // lock files held open with their locks
    WarningSink warnings;
    // What a listing tells of the disk it lies on, found once per volume.
    struct Volume {
        DWORD serial;
        bool fat;     // keeps modification times in two-second steps
        bool remote;  // a share: every request goes to another machine
    };
    std::mutex volumesMutex;
    std::vector<Volume> volumes;
    // The folder a run holds open while it carries out an entry there
    // (HoldFolder): the items right in it are opened from its handle, one
    // request, instead of from the root one name at a time.
    struct Held {
        const Root* root = nullptr;
        std::vector<std::wstring> names;
        Handle handle;
        std::wstring wide;
    };
    mutable std::mutex heldMutex;
    Held held;

    // The open root path lies beneath (or is), and the names below it.
    std::optional<Located> Locate(const std::string& path) const;
    // Opens the item at path as itself. Beneath an open root it is reached
    // from the root's handle one name at a time, and a link on the way is
    // refused; elsewhere it is opened by its full path.
    Result<Opened> Open(const std::string& path, ACCESS_MASK access, ULONG options) const;
    // Opens the folder holding the item at path, as Open does. With
    // `writing`, an item outside the open roots, or a root itself, is
    // refused: a run changes nothing but what lies beneath its folders.
    Result<Parent> OpenHolder(const std::string& path, bool writing) const;
    // The volume of the open folder `h`, whose serial is `serial`, reached by `wide`.
    Volume VolumeOf(HANDLE h, DWORD serial, const std::wstring& wide);

    // Opens the first `depth` names below the root, refusing a link; from
    // the held folder when those names are its own.
    Result<Handle> Walk(const Located& at, std::size_t depth, std::wstring& wide) const;

private:
    // A new handle on the held folder when it is the one `at`'s first
    // `depth` names lead to; none otherwise.
    Handle FromHeld(const Located& at, std::size_t depth, std::wstring& wide) const;
};

}  // namespace twinmere
