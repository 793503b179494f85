// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/tree_delete.h"
#include "model/path_names.h"
#include "platform/beneath.h"
#include "platform/folder_place.h"
#include "platform/posix_open_folder.h"
#include "platform/posix_state.h"
#include "platform/temporary_register.h"
#include "platform/tree_support.h"
#include "platform/unique_fd.h"

namespace twinmere {

using namespace posix;

namespace {

constexpr std::string_view kTempPrefix = ".twinmere-";
constexpr std::string_view kTempSuffix = ".tmp";

using tree::AttributesOf;
using tree::Errno;
using tree::Kind;
using tree::KindOf;

// Reads every name of an open folder for ListFolder, with as few system
// calls as the platform allows: on Linux one getdents64 per 32 KiB of entries
// straight into a buffer on the stack, elsewhere readdir on a duplicate.
template <class Visit>
Status ForEachName(int dirFd, Visit visit) {
#ifdef __linux__
    struct Dirent64 {
        std::uint64_t ino;
        std::int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
    };
    alignas(8) char buffer[32768];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
        if (n < 0) return Errno();
        if (n == 0) return Status::Ok();
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const Dirent64*>(buffer + at);
            at += e->reclen;
            const char* name = e->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            Status s = visit(name, e->type, static_cast<ino_t>(e->ino));
            if (!s.ok()) return s;
        }
    }
#else
    int dup = ::dup(dirFd);
    if (dup < 0) return Errno();
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
        ::close(dup);
        return Errno();
    }
    Status s;
    for (errno = 0; dirent* e = ::readdir(dir); errno = 0) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        s = visit(e->d_name, e->d_type, e->d_ino);
        if (!s.ok()) break;
    }
    if (s.ok() && errno) s = Errno();
    ::closedir(dir);
    return s;
#endif
}

// Whether a listing begun at `start` had to wait for the disk: whether the
// calling thread has made the disk read since it last asked. A listing from
// the page cache takes some tens of microseconds; only one that took longer
// asks, so that most pay no system call for the answer.
bool WaitedForTheDisk(std::chrono::steady_clock::time_point start) {
    using namespace std::chrono;
    if (steady_clock::now() - start < microseconds(40)) return false;
#ifdef RUSAGE_THREAD
    thread_local long blocksRead = 0;
    struct rusage usage;
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return false;
    const bool read = usage.ru_inblock > blocksRead;
    blocksRead = usage.ru_inblock;
    return read;
#else
    return false;
#endif
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + 16 + kTempSuffix.size() ||
        !name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
        return false;
    const std::string_view hex = name.substr(kTempPrefix.size(), 16);
    return std::all_of(hex.begin(), hex.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

PosixFileSystem::PosixFileSystem()
    : state_(std::make_unique<State>(
          TreeHooks{[this](int in, int out, std::size_t most, bool& reading) {
                        return CopyChunk(in, out, most, reading);
                    },
                    [this](const TreeStep& step) { return BeforeTreeStep(step); }})) {}

PosixFileSystem::~PosixFileSystem() {
    CloseRoots();
}

void PosixFileSystem::WalkByComponent() {
    state_->walk = Walk::ByComponent;
}

void PosixFileSystem::UseNamedTemporaries() {
    state_->copier.UseNamedTemporaries();
}

void PosixFileSystem::CopyFilesAtOnce(std::size_t n) {
    state_->copier.SetFilesAtOnce(n);
}

void PosixFileSystem::SetWorkFolder(const std::string& path) {
    state_->temporaries.SetFolder(path);
}

void PosixFileSystem::SetWarningSink(WarningSink sink) {
    state_->warnings.SetSink(std::move(sink));
}

bool PosixFileSystem::FolderExists(const std::string& path) {
    struct stat st;
    if (path.empty()) return false;
    if (state_->rootsOpen) {
        if (auto at = state_->Locate(path); at && !at->rel.empty())
            return StatItem(*state_, path, st) && S_ISDIR(st.st_mode);
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);  // a root counts as named
}

Result<FolderListing> PosixFileSystem::ListFolder(const std::string& path) {
    // Safe to call from many threads at once: the comparison reads folders
    // ahead of its walk on a pool of threads. Folders are known by their
    // entry type, so only files (and entries of unknown type) cost an fstatat.
    // Names are gathered in a buffer kept per thread and sorted as small
    // records, so each name is copied once, into its final place. A record
    // carries the name's first eight bytes as a number that orders like them
    // (names hold no NUL), which settles most comparisons without memcmp.
    struct Found {  // 56 bytes; a name fits in a directory record, whose length is 16 bits
        std::uint64_t head;
        std::uint32_t offset;
        std::uint16_t size;
        bool folder;
        bool link;
        std::int64_t mtime;
        std::int64_t bytes;
        std::int32_t mtimeNanos;
        Attributes attributes;
    };
    thread_local std::string names;
    thread_local std::vector<Found> found;
    names.clear();
    found.clear();
    const auto start = std::chrono::steady_clock::now();
    Result<Fd> opened = OpenFolderAt(*state_, path);
    if (!opened.ok()) return {opened.status, {}};
    const int dir = opened.value.get();
    struct stat self;
    if (::fstat(dir, &self) != 0) return {Errno(), {}};
    const bool hiding = !state_->hidden.empty();
    std::vector<std::string> specials;
    // A temporary that a run no longer running left here is not the user's.
    // A FUSE program need not list an item under the number it gives it when
    // looked at (sshfs does not), so one under a temporary's name is looked at.
    auto hidden = [&](const char* name, ino_t ino) {
        if (state_->hidden.count({self.st_dev, ino})) return true;
        struct stat st;
        return IsTemporaryName(name) && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               state_->hidden.count({st.st_dev, st.st_ino});
    };
    Status s = ForEachName(dir, [&](const char* name, unsigned char type, ino_t ino) {
        if (hiding && hidden(name, ino)) return Status::Ok();
        std::int64_t mtime = 0, bytes = 0;
        std::int32_t nanos = 0;
        Attributes attributes;
        bool folder = type == DT_DIR, link = false;
        if (!folder) {
            if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) {
                specials.emplace_back(name);
                return Status::Ok();
            }
            struct stat st;
            if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? Status::Ok() : Errno();  // vanished since it was listed
            Kind kind = KindOf(st.st_mode);
            if (kind == Kind::Other) {
                specials.emplace_back(name);
                return Status::Ok();
            }
            folder = kind == Kind::Folder;
            mtime = st.st_mtim.tv_sec;
            nanos = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
            bytes = st.st_size;
            link = S_ISLNK(st.st_mode);
            attributes = AttributesOf(st);
        }
        const std::size_t size = std::strlen(name);
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < 8; ++i)
            head = head << 8 | (i < size ? static_cast<unsigned char>(name[i]) : 0u);
        found.push_back({head, static_cast<std::uint32_t>(names.size()),
                         static_cast<std::uint16_t>(size), folder, link, mtime, bytes, nanos,
                         attributes});
        names.append(name, size);
        return Status::Ok();
    });
    if (!s.ok()) return {s, {}};
    auto nameOf = [&](const Found& f) { return std::string_view(names).substr(f.offset, f.size); };
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        return a.head != b.head ? a.head < b.head : nameOf(a) < nameOf(b);
    });
    Result<FolderListing> r;
    const std::size_t folders = static_cast<std::size_t>(
        std::count_if(found.begin(), found.end(), [](const Found& f) { return f.folder; }));
    r.value.folders.reserve(folders);
    r.value.files.reserve(found.size() - folders);
    for (const Found& f : found) {
        if (f.folder)
            r.value.folders.emplace_back(nameOf(f));
        else
            r.value.files.push_back(
                {std::string(nameOf(f)), f.mtime, f.bytes, f.link, f.mtimeNanos, f.attributes});
    }
    const State::DeviceTraits traits = state_->TraitsOf(dir, self.st_dev);
    r.value.timeStep = traits.timeStep;
    r.value.remote = traits.remote;
    r.value.attributes = AttributesOf(self);
    std::sort(specials.begin(), specials.end());
    r.value.specials = std::move(specials);
    r.value.keepsBits = traits.keepsBits;
    r.value.keepsOwners = traits.keepsOwners;
    r.value.renamesFolders = traits.renamesFolders;
    r.value.caseBlind = state_->CaseBlindOf(
        dir, self.st_dev, r.value, GetFileName(WithoutTrailingSeparator(path)), traits.caseBlind);
    r.value.fromDisk = WaitedForTheDisk(start);
    if (names.capacity() > (1u << 20)) {  // after a huge folder, give the memory back
        names = std::string();
        found = std::vector<Found>();
    }
    return r;
}

Status PosixFileSystem::CopyFile(const std::string& source, const std::string& destination,
                                 const Replacing* replacing) {
    std::string target = destination;
    if (!target.empty() && IsSeparator(target.back())) target += GetFileName(source);
    const std::string shownFrom = WithoutTrailingSeparator(source);
    const std::string shownTo = WithoutTrailingSeparator(target);
    Result<Place> from = PlaceOf(*state_, source, false);
    if (!from.ok()) return from.status.At(shownFrom);
    struct stat st;
    if (::fstatat(from.value.folder.get(), from.value.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Status::FromErrno(errno, shownFrom);
    if (KindOf(st.st_mode) != Kind::File)
        return Status::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, shownFrom);
    Result<Place> to = PlaceOf(*state_, target, true);
    if (!to.ok()) return to.status.At(shownTo);
    return state_->copier.CopyItem(from.value.folder.get(), from.value.name, to.value.folder.get(),
                                   to.value.name, shownFrom, shownTo, Making::Replacing, replacing);
}

Status PosixFileSystem::CopyFolder(const std::string& source, const std::string& destination,
                                   const Replacing* replacing, std::vector<Status>* skipped) {
    const std::string shownFrom = WithoutTrailingSeparator(source);
    const std::string shownTo = WithoutTrailingSeparator(destination);
    Result<Place> from = PlaceOf(*state_, source, false);
    if (!from.ok()) return from.status.At(shownFrom);
    struct stat st;
    if (::fstatat(from.value.folder.get(), from.value.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Status::FromErrno(errno, shownFrom);
    if (S_ISLNK(st.st_mode)) return CopyFile(source, shownTo, replacing);
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR, shownFrom);
    if (IsSameOrInside(destination, source))
        return Status::Error(EINVAL, "Cannot copy a folder into itself").At(shownTo);
    Fd folder(::openat(from.value.folder.get(), from.value.name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.ok()) return Status::FromErrno(errno, shownFrom);
    Result<Place> to = PlaceOf(*state_, destination, true);
    if (!to.ok()) return to.status.At(shownTo);
    if (replacing && replacing->state.kind == ItemState::Kind::None) {
        // A new folder is built aside and renamed into place without
        // replacing: only a folder standing there already would be completed
        // in place, and one that appeared since the plan is someone else's.
        // A file there is a clash the plan could see, and stops the run.
        struct stat there;
        if (::fstatat(to.value.folder.get(), to.value.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) ==
            0)
            return S_ISDIR(there.st_mode) ? Status::ChangedSincePlan("Appeared", shownTo)
                                          : Status::FromErrno(EEXIST, shownTo);
    }
    Status copied = state_->copier.CopyTree(folder.get(), to.value.folder.get(), to.value.name,
                                            shownFrom, shownTo, skipped);
    // It appeared while the copy was being built.
    if (replacing && copied.number == EEXIST && copied.path == shownTo)
        return Status::ChangedSincePlan("Appeared", shownTo);
    return copied;
}

Status PosixFileSystem::KeepFolderMetadata(const std::string& source,
                                           const std::string& destination) {
    const std::string shownFrom = WithoutTrailingSeparator(source);
    const std::string shownTo = WithoutTrailingSeparator(destination);
    constexpr int kOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Result<Place> from = PlaceOf(*state_, source, false);
    if (!from.ok()) return from.status.At(shownFrom);
    Fd in(::openat(from.value.folder.get(), from.value.name.c_str(), kOpen));
    if (!in.ok()) return Status::FromErrno(errno, shownFrom);
    Result<Place> to = PlaceOf(*state_, destination, true);
    if (!to.ok()) return to.status.At(shownTo);
    Fd out(::openat(to.value.folder.get(), to.value.name.c_str(), kOpen));
    if (!out.ok()) return Status::FromErrno(errno, shownTo);
    return state_->copier.KeepFolderMetadata(in.get(), out.get(), shownFrom, shownTo);
}

Result<std::unique_ptr<OpenFolder>> PosixFileSystem::OpenToWalk(const std::string& path) {
    const std::string shown = WithoutTrailingSeparator(path);
    Result<Fd> opened = posix::OpenFolderAt(*state_, path);
    if (!opened.ok()) return {opened.status.At(shown), nullptr};
    return HoldOpenFolder(std::move(opened.value), shown);
}

Result<ItemHolder> PosixFileSystem::OpenHolder(const std::string& path) {
    const std::string shown = WithoutTrailingSeparator(path);
    Result<Place> place = PlaceOf(*state_, path, true);
    if (!place.ok()) return {place.status.At(shown), {}};
    Result<std::unique_ptr<OpenFolder>> held =
        HoldOpenFolder(std::move(place.value.folder), HolderShown(shown, place.value.name),
                       &state_->copier.StepHook());
    if (!held.ok()) return {held.status, {}};
    return {Status::Ok(), {std::move(held.value), std::move(place.value.name)}};
}

Status PosixFileSystem::DeleteFile(const std::string& path) {
    const std::string shown = WithoutTrailingSeparator(path);
    Result<Place> place = PlaceOf(*state_, path, true);
    if (!place.ok()) return place.status.At(shown);
    struct stat st;
    if (::fstatat(place.value.folder.get(), place.value.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0)
        return Status::FromErrno(errno, shown);
    if (S_ISDIR(st.st_mode)) return Status::FromErrno(EISDIR, shown);
    if (::unlinkat(place.value.folder.get(), place.value.name.c_str(), 0) != 0)
        return Status::FromErrno(errno, shown);
    return Status::Ok();
}

ssize_t PosixFileSystem::CopyChunk(int in, int out, std::size_t most, bool& reading) {
    reading = false;
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, most, 0);
    if (n >= 0) return n;
    // copy_file_range does not say which of the two files failed. A full or
    // read-only disk can only be the copy's; anything else (an I/O error) is
    // tried once more with a read and a write, which tell.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EROFS) return n;
    std::vector<char> buffer(std::min<std::size_t>(most, std::size_t{1} << 20));
    n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
        reading = true;
        return n;
    }
    for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0) return -1;
        done += w;
    }
    return n;
}

Status PosixFileSystem::BeforeTreeStep(const TreeStep&) {
    return Status::Ok();
}

Result<std::string> PosixFileSystem::CreateFolder(const std::string& path) {
    const std::string folder = WithoutTrailingSeparator(path);
    if (folder.empty()) return {Status::FromErrno(ENOENT), {}};
    std::optional<State::Located> at;
    if (state_->rootsOpen) {
        at = state_->Locate(folder);
        if (!at) return {Outside(folder), {}};
        if (!at->rel.empty() && !at->root->fd.ok()) return {Status::FromErrno(ENOENT), {}};
    }
    if (!at || at->rel.empty()) {
        // A folder the user named (a missing backup folder): made as named.
        if (at && at->root->fd.ok()) return {Status::FromErrno(EEXIST), {}};
        if (PathExists(folder)) return {Status::FromErrno(EEXIST), {}};
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return {Status::Error(ec.value(), ec.message()), {}};
        if (at) {
            at->root->fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (!at->root->fd.ok() || ::fstat(at->root->fd.get(), &st) != 0) return {Errno(), {}};
            at->root->id = Identity::Of(st);
        }
        return {Status::Ok(), folder};
    }
    // Beneath a root, one component at a time, never through a link.
    Fd current(::fcntl(at->root->fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.ok()) return {Errno(), {}};
    bool made = false;
    for (std::string_view part : PathComponents(at->rel)) {
        const std::string name(part);
        if (name == "." || name == "..")
            return {Status::AtPath(EXDEV, folder, "leads out of the folder it lies in"), {}};
        constexpr int kOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Fd next(::openat(current.get(), name.c_str(), kOpen));
        if (!next.ok() && errno == ENOENT) {
            if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return {Errno(), {}};
            made = true;
            next.reset(::openat(current.get(), name.c_str(), kOpen));
        }
        if (!next.ok()) {
            struct stat st;
            if (errno == ENOTDIR &&
                ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                errno = ELOOP;
            if (errno == ELOOP || errno == ENOTDIR)
                return {Status::AtPath(errno, folder,
                                       "leads through a link or a file; nothing was made"),
                        {}};
            return {Errno(), {}};
        }
        current = std::move(next);
    }
    if (!made) return {Status::FromErrno(EEXIST), {}};
    return {Status::Ok(), folder};
}

Result<std::string> PosixFileSystem::CanonicalPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return {Status::Error(ec.value(), ec.message()), {}};
    return {Status::Ok(), WithoutTrailingSeparator(p.string())};
}

Result<FolderPlace> PosixFileSystem::FolderPlaceOf(const std::string& folder) {
    return LocateFolder(folder);
}

// What the comparison reads beyond the listings, only for two files of one
// name whose times are equal.

Result<std::string> PosixFileSystem::ReadLink(const std::string& path) {
    Result<Place> place = PlaceOf(*state_, path, false);
    if (!place.ok()) return {place.status, {}};
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(place.value.folder.get(), place.value.name.c_str(), target.data(),
                                 target.size());
        if (n < 0) return {Errno(), {}};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return {Status::Ok(), std::move(target)};
        }
        target.resize(target.size() * 2);  // may have been cut short: ask again with more room
    }
}

namespace {

// Opens a regular file for reading. Never follows a link, and never waits on
// a pipe that took the file's place since it was listed.
Result<int> OpenRegularForReading(PosixFileSystem::State& state, const std::string& path) {
    Result<Place> place = PlaceOf(state, path, false);
    if (!place.ok()) return {place.status, -1};
    int fd = ::openat(place.value.folder.get(), place.value.name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {Errno(), -1};
    struct stat st;
    Status s = ::fstat(fd, &st) != 0 ? Errno()
               : S_ISREG(st.st_mode) ? Status::Ok()
                                     : Status::FromErrno(EINVAL);
    if (!s.ok()) {
        ::close(fd);
        return {s, -1};
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return {Status::Ok(), fd};
}

// Reads until `most` bytes are in or the file ends; -1 with errno on failure.
ssize_t ReadUpTo(int fd, char* into, std::size_t most) {
    std::size_t got = 0;
    while (got < most) {
        ssize_t n = ::read(fd, into + got, most - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

Result<bool> PosixFileSystem::SameContent(const std::string& a, const std::string& b) {
    // A failure names the file whose reading failed, not the pair's first.
    Result<int> opened = OpenRegularForReading(*state_, a);
    if (!opened.ok()) return {opened.status.At(a), false};
    Fd fa(opened.value);
    opened = OpenRegularForReading(*state_, b);
    if (!opened.ok()) return {opened.status.At(b), false};
    Fd fb(opened.value);
    // Chunks large enough that the system calls cost little, small enough
    // that both still sit in the processor's cache when they are compared.
    constexpr std::size_t kChunk = std::size_t{256} << 10;
    thread_local std::vector<char> buffer(2 * kChunk);
    char* const ba = buffer.data();
    char* const bb = ba + kChunk;
    for (;;) {
        const ssize_t na = ReadUpTo(fa.get(), ba, kChunk);
        if (na < 0) return {Status::FromErrno(errno, a), false};
        const ssize_t nb = ReadUpTo(fb.get(), bb, kChunk);
        if (nb < 0) return {Status::FromErrno(errno, b), false};
        if (na != nb || std::memcmp(ba, bb, static_cast<std::size_t>(na)) != 0)
            return {Status::Ok(), false};
        if (na == 0) return {Status::Ok(), true};
    }
}

// Linux stamps a change from its coarse clock, or, for a file whose times
// were asked for since its last change, from the precise one. The precise
// clock's reading lies after every stamp handed out so far; the coarse
// clock, which lags it by up to two ticks, has to get there before no
// change can be stamped earlier.
ChangeStamp PosixFileSystem::ChangesCountFromNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec, static_cast<std::int32_t>(now.tv_nsec)};
}

void PosixFileSystem::AwaitChangeStamp(const ChangeStamp& moment) {
    // A clock set back meanwhile is not waited for: a few ticks at most.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (timespec now{}; std::chrono::steady_clock::now() < until;) {
        if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
            ::clock_gettime(CLOCK_REALTIME, &now);
        if (ChangeStamp{now.tv_sec, static_cast<std::int32_t>(now.tv_nsec)} >= moment) return;
        ::usleep(200);
    }
}

}  // namespace twinmere
