#pragma once
// Every disk access of the engine goes through this interface, so the engine
// runs the same under the windows, the command line and the tests, and a test
// can wrap the real one to make an operation fail.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace twinmere {

// The outcome of an operation: number 0, or the system error code and its message.
struct Status {
    std::int32_t number = 0;
    std::string description;

    bool ok() const { return number == 0; }
    static Status Ok() { return {}; }
    static Status FromErrno(int error);
    // The system's message for error, followed by what happened at path.
    static Status AtPath(int error, const std::string& path, const std::string& what);
    static Status Error(std::int32_t number, std::string description) {
        return Status{number, std::move(description)};
    }
};

template <class T>
struct Result {
    Status status;
    T value{};
    bool ok() const { return status.ok(); }
};

struct FileItem {
    std::string name;
    std::int64_t mtime = 0;  // whole seconds since the epoch
};

// One folder read once: its real subfolders and its files (regular files and
// links, never followed), each list in ascending byte order of names. Pipes,
// sockets and devices are left out.
struct FolderListing {
    std::vector<std::string> folders;
    std::vector<FileItem> files;
    // The whole seconds between two times the folder's file system can keep:
    // 1, or 2 on FAT, which keeps modification times in two-second steps.
    std::int64_t timeStep = 1;
};

// Whether two modification times tell of different content, where the
// coarser of the two file systems keeps times in steps of `step` seconds: a
// copy's time may have been rounded by up to one step either way.
inline bool TimesDiffer(std::int64_t a, std::int64_t b, std::int64_t step) {
    return (a > b ? a - b : b - a) >= step;
}
// Whether a is earlier than b by at least one step.
inline bool IsEarlier(std::int64_t a, std::int64_t b, std::int64_t step) {
    return b - a >= step;
}

// Something a copy could not keep while its data was kept whole: the
// permission bits, the times or (run as root) the owner of path.
struct FsWarning {
    std::string path;
    std::string what;  // "permissions", "times" or "owner"
    std::int32_t number = 0;
    std::string description;
};
using WarningSink = std::function<void(const FsWarning&)>;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when a folder, or a link to one, stands at path; a trailing
    // separator is allowed. Used on the folders a user names (profiles, the
    // backup folder), which count as given even when they are links; beneath
    // an open root a link is never followed. Never fails.
    virtual bool FolderExists(const std::string& path) = 0;
    // True when a regular file or a link stands at path. Never fails.
    virtual bool FileExists(const std::string& path) = 0;
    // True when anything at all stands at path (a dangling link included).
    virtual bool PathExists(const std::string& path) = 0;

    // Must be safe to call from two threads at once: the comparison reads the
    // two folders of a pair in parallel. A wrapper keeps its state behind a lock.
    // Every item is listed whatever its name, except the temporaries that a
    // run no longer running left behind (see OpenRoots).
    virtual Result<FolderListing> ListFolder(const std::string& path) = 0;

    // Makes destination a full copy of the folder source, at any depth. A new
    // folder is built under one temporary name beside it and renamed into
    // place whole; an existing one is completed in place, its files replaced
    // through a temporary and a rename. Links are copied as links.
    virtual Status CopyFolder(const std::string& source, const std::string& destination) = 0;
    // Copies a file or link to destination, a full path or an existing folder
    // ending in a separator. Keeps the modification time and permission bits
    // (and, run as root, the owner); an existing file is replaced only once
    // the new copy is whole. A source that keeps changing while it is copied
    // fails the copy rather than stamp its time on other content.
    virtual Status CopyFile(const std::string& source, const std::string& destination) = 0;
    // Removes the folder and everything in it, at any depth, read-only items
    // included; a link inside is removed, never followed. Fails on a link at
    // path itself.
    virtual Status DeleteFolder(const std::string& path) = 0;
    // Removes the file or link, also when it is read-only; nothing else.
    virtual Status DeleteFile(const std::string& path) = 0;
    // Creates the folder with any missing parents; returns the created folder's path.
    virtual Result<std::string> CreateFolder(const std::string& path) = 0;
    // The absolute path with links resolved as far as the path exists.
    virtual Result<std::string> CanonicalPath(const std::string& path) = 0;

    // Opens the folders a plan build or a run works in, each as the user
    // named it (links in these paths are followed), and keeps them open until
    // CloseRoots. While they are open, every path beneath one of them is
    // resolved from the opened folder one component at a time, and an
    // operation meeting a link or leaving the tree on the way fails with a
    // Status naming the path; a write or removal beneath no root is refused.
    // A root that does not exist yet (or is no folder) is left unopened, so
    // nothing beneath it is found; CreateFolder opens it when it makes it.
    // Temporaries that runs no longer running left beneath the roots are
    // found here, hidden from listings, and removed by RemoveLeftovers.
    // Fails, opening none, when an existing folder cannot be opened.
    virtual Status OpenRoots(const std::vector<std::string>& roots) = 0;
    // Closes the roots, releasing their locks. Without open roots every
    // operation works on the plain path.
    virtual void CloseRoots() = 0;
    // Takes an exclusive advisory lock on the open root (on the folder
    // itself: nothing is written into it), held until CloseRoots or the
    // process ends. Fails at once, naming the folder, when another process
    // holds it, unless wait is set; then it waits for it.
    virtual Status LockRoot(const std::string& root, bool wait) = 0;
    // Removes the temporaries that runs no longer running left beneath the
    // open roots (those OpenRoots hides, and any found since). A run calls it
    // once it holds its locks; a plan build never does, so it changes nothing.
    virtual Status RemoveLeftovers() = 0;
    // Where warnings go: a copy whose permissions, times or owner could not
    // be set keeps its data, and each path and kind is told once.
    virtual void SetWarningSink(WarningSink sink) = 0;
};

}  // namespace twinmere
