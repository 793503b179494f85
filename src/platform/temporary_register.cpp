// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/temporary_register.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/random.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace twinmere {

namespace {

// Every journal name ends with this; ClaimDead takes only names longer than it that end with it,
// so a ".new" staging file is never claimed.
constexpr std::string_view kJournalSuffix = ".journal";

// Uses getrandom when it fills all eight bytes; otherwise a per-thread 64-bit Mersenne Twister,
// seeded once from random_device.
std::uint64_t RandomNumber() {
    std::uint64_t n = 0;
#ifdef __linux__
    if (::getrandom(&n, sizeof n, 0) == static_cast<ssize_t>(sizeof n)) return n;
#endif
    static thread_local std::mt19937_64 fallback{std::random_device{}()};
    return fallback();
}

// Records are "dev ino path" each ended by a NUL (a path may hold any other
// byte), with a "P " in front while pending and a "D " for a displaced file
// (which an older reader skips, leaving the file be).
std::string Encode(const std::vector<Leftover>& records) {
    // Example: a pending record for device 2049, inode 131 and path "/w/a b" becomes "P 2049 131
    // /w/a b" and a NUL; a plain record has no prefix.
    std::string out;
    for (const Leftover& r : records) {
        char head[64];
        std::snprintf(head, sizeof head, "%s%ju %ju ",
                      r.pending     ? "P "
                      : r.displaced ? "D "
                                    : "",
                      static_cast<std::uintmax_t>(r.id.dev), static_cast<std::uintmax_t>(r.id.ino));
        out += head;
        out += r.path;
        out += '\0';
    }
    return out;
}

// Reads Encode's form back: text after the last NUL is dropped, and a record whose two numbers do
// not parse is skipped while later ones are still read.
std::vector<Leftover> Decode(const std::string& text) {
    std::vector<Leftover> records;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\0', from);
        if (end == std::string::npos) break;  // a record cut short by a kill
        std::string record = text.substr(from, end - from);
        from = end + 1;
        const bool pending = record.starts_with("P "), displaced = record.starts_with("D ");
        if (pending || displaced) record.erase(0, 2);
        std::uintmax_t dev = 0, ino = 0;
        int used = 0;
        // used counts the characters of both numbers and the whitespace after them, so the path is
        // the rest of the record.
        if (std::sscanf(record.c_str(), "%ju %ju %n", &dev, &ino, &used) != 2 || used <= 0)
            continue;
        records.push_back({{static_cast<dev_t>(dev), static_cast<ino_t>(ino)},
                           record.substr(static_cast<std::size_t>(used)),
                           pending,
                           displaced});
    }
    return records;
}

// Reads by offset from zero, whatever the descriptor's position, until end of file or an error,
// which only ends the text early.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[8192];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Overwrites from offset zero, then truncates to the new length so a shorter list leaves no old
// tail: 30 bytes written over 50 leave a 30-byte file.
Status WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) return Status::FromErrno(errno);
        done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 ? Status::Ok()
                                                                 : Status::FromErrno(errno);
}

}  // namespace

// ".twinmere-" is ten characters, then sixteen hex digits and ".tmp", 30 in all; Start takes
// substr(10, 16), the digits alone.
std::string RandomTemporaryName() {
    char name[40];
    std::snprintf(name, sizeof name, ".twinmere-%016" PRIx64 ".tmp", RandomNumber());
    return name;
}

// Finish removes the journal only when no record is open, so a journal of unfinished items
// outlives this object.
TemporaryRegister::~TemporaryRegister() {
    Finish();
}

// An empty folder makes Add record nothing and ClaimDead find nothing.
void TemporaryRegister::SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folder_ = folder;
}

// The journal is made under no name (or a name no reader looks at) and
// locked before it is given its journal name, so no later run can take an
// unlocked, empty journal of a run that is only starting for a dead one.
Status TemporaryRegister::Start() {
    // Called from Add with mutex_ held; the journal gets a name like "run-4321-<16 hex
    // digits>.journal" in folder_.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) return Status::AtPath(ec.value(), folder_, "(the work folder) cannot be made");
    const std::string name = folder_ + "/run-" + std::to_string(::getpid()) + "-" +
                             RandomTemporaryName().substr(10, 16) + std::string(kJournalSuffix);
#ifdef O_TMPFILE
    // O_TMPFILE makes a file with no name in the folder; when that is unavailable or refused, a
    // ".new" staging file is made exclusively instead.
    Fd fd(::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
#else
    Fd fd;
#endif
    bool unnamed = fd.ok();
    const std::string staging = name + ".new";
    if (!unnamed) fd.reset(::open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.ok()) return Status::AtPath(errno, folder_, "(the work folder) cannot be written");
    if (::flock(fd.get(), LOCK_EX) != 0) return Status::FromErrno(errno);
    const std::string proc = "/proc/self/fd/" + std::to_string(fd.get());
    // The unnamed file is linked in through its /proc/self/fd entry; the staging file is renamed.
    // Either way the lock is held before the journal name appears.
    int named = unnamed
                    ? ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW)
                    : ::rename(staging.c_str(), name.c_str());
    if (named != 0) {
        Status s = Status::AtPath(errno, name, "cannot be made");
        if (!unnamed) ::unlink(staging.c_str());
        return s;
    }
    own_ = name;
    fd_ = std::move(fd);
    return Status::Ok();
}

// The whole list is written each time; callers hold mutex_.
Status TemporaryRegister::Rewrite() {
    return WriteAll(fd_.get(), Encode(open_));
}

Status TemporaryRegister::Register(const Identity& id, const std::string& path, bool pending) {
    return Add({id, path, pending, false});
}

Status TemporaryRegister::RegisterDisplaced(const Identity& id, const std::string& path) {
    return Add({id, path, false, true});
}

// The journal is started on the first record only. A failed write takes the record back out, so
// open_ matches what the journal last held.
Status TemporaryRegister::Add(const Leftover& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_.empty()) return Status::Ok();
    if (!fd_.ok())
        if (Status s = Start(); !s.ok()) return s;
    open_.push_back(record);
    Status s = Rewrite();
    if (!s.ok()) open_.pop_back();
    return s;
}

// Only the first pending record with this path is confirmed, taking the new identity; a failed
// write is ignored.
void TemporaryRegister::Confirm(const std::string& path, const Identity& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Leftover& r : open_)
        if (r.path == path && r.pending) {
            r.id = id;
            r.pending = false;
            (void)Rewrite();  // a pending record still finds the item by its random name
            return;
        }
}

// Drops the first record with this path; a path never registered changes nothing.
void TemporaryRegister::Release(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it =
        std::find_if(open_.begin(), open_.end(), [&](const Leftover& r) { return r.path == path; });
    if (it == open_.end()) return;
    open_.erase(it);
    (void)Rewrite();  // a stale record is harmless: its item is checked before removal
}

void TemporaryRegister::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fd_.ok() || !open_.empty()) return;  // what is still open stays recorded
    ::unlink(own_.c_str());
    fd_.reset();
    own_.clear();
}

// Journals are tried in name order, skipping this run's own. A lock not free at once means its run
// lives; a zero link count means it was unlinked after opening. Each claim keeps its descriptor,
// and so its lock.
std::vector<TemporaryRegister::Claimed> TemporaryRegister::ClaimDead() const {
    std::vector<Claimed> claimed;
    if (folder_.empty()) return claimed;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return claimed;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n(e->d_name);
        if (n.size() > kJournalSuffix.size() && n.ends_with(kJournalSuffix)) names.emplace_back(n);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string path = folder_ + "/" + n;
        if (path == own_) continue;
        Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.ok() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its run lives
        struct stat st;
        if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) continue;  // settled meanwhile
        Claimed c{std::move(fd), path, {}};
        c.records = Decode(ReadAll(c.fd.get()));
        claimed.push_back(std::move(c));
    }
    return claimed;
}

// Deletes the journal when nothing remains, else rewrites it with the remaining records, ignoring
// a failed write; the lock stays with claimed.fd.
void TemporaryRegister::Settle(Claimed& claimed, const std::vector<Leftover>& remaining) {
    if (remaining.empty())
        ::unlink(claimed.path.c_str());
    else
        (void)WriteAll(claimed.fd.get(), Encode(remaining));
    claimed.records = remaining;
}

}  // namespace twinmere
