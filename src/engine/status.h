// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How an operation on a disk went: the outcome every call of the file-system
// seam gives, in terms the engine can decide by on any platform.

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace twinmere {

// The number of a Status for an item that is no longer what the plan saw
// (changed, appeared or gone since): it is left as it is, and a run goes on
// with the rest, since the change is not the user's mistake.
inline constexpr std::int32_t kChangedSincePlan = -2;
// The number of a step refused because its item was moved or changed under
// it while it was worked on: the system's "stale file handle" where it has
// one, so that reports read alike everywhere.
#ifdef ESTALE
inline constexpr std::int32_t kStaleItem = ESTALE;
#else
inline constexpr std::int32_t kStaleItem = -3;
#endif

// What went wrong, in terms that mean the same on every platform: the
// engine decides by these, never by one platform's error numbers, while
// reports show the system's own number and message.
enum class Failure {
    None,
    NotFound,          // nothing at the path, or a folder on the way missing
    Exists,            // something already stands at the name
    NotAFolder,        // a folder was needed on the way
    NoSpace,           // the disk, or the user's quota on it, is full
    Access,            // the user may not read or write there
    Refused,           // the operation is not permitted there (EPERM)
    NotSupported,      // the file system has no such operation
    CrossDevice,       // the two paths lie on different file systems
    TooManyLinks,      // the file has as many names as its disk allows
    NameNotTaken,      // the disk takes no such name: bad characters, too long
    Busy,              // in use, or locked, by another program
    NotEmpty,          // a folder to remove still holds something
    ChangedSincePlan,  // not what the plan saw (kChangedSincePlan)
    Other,
};

// The outcome of an operation: number 0, or the system error code, its
// message and, where known, the path of the item that failed and what
// happened there.
struct [[nodiscard]] Status {
    std::int32_t number = 0;
    std::string description;
    std::string path;
    std::string detail;  // e.g. "changed while it was copied"
    // What was being done, and on which side: "reading a source file",
    // "saving into the backup folder". Empty where the caller says it.
    std::string doing;

    bool ok() const { return number == 0; }
    // The kind of this failure, from the system's number.
    Failure failure() const;
    static Status Ok() { return {}; }
    static Status FromErrno(int error);
    static Status FromErrno(int error, std::string path);
    // The system's message for error, at path, with what happened there.
    static Status AtPath(int error, const std::string& path, const std::string& what);
    static Status Error(std::int32_t number, std::string description) {
        return Status{number, std::move(description), {}, {}, {}};
    }
    // `path` is not what the plan saw: how is "Changed", "Appeared" or "Gone".
    static Status ChangedSincePlan(const std::string& how, std::string path) {
        const std::string left = how == "Gone" ? "" : ", left as it is";
        return Status{
            kChangedSincePlan, how + " since the plan was made" + left, std::move(path), {}, {}};
    }
    bool changedSincePlan() const { return number == kChangedSincePlan; }
    // `path` was a folder and is no longer one (a link put there since, never
    // followed), so the walk through it stopped.
    static Status NoLongerAFolder(const std::string& path);
    // The same failure, naming `item` unless it already names a path.
    Status At(const std::string& item) const;
    // The same failure, saying what was being done unless it already says.
    Status Doing(const std::string& what) const;
    // "Permission denied: /data/photos/a.jpg" (and the detail after it), or
    // the description alone when no path is known.
    std::string Describe() const;
    // One line for a terminal, what was done first and the reason last:
    // "reading a source file: /data/photos/a.jpg: Permission denied".
    std::string Line() const;
};

template <class T>
struct [[nodiscard]] Result {
    Status status;
    T value{};
    bool ok() const { return status.ok(); }
};

}  // namespace twinmere
