#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/path_names.h"
#include "platform/folder_place.h"

namespace twinmere {

namespace {

constexpr std::string_view kTempPrefix = ".twinmere-";
constexpr std::string_view kTempSuffix = ".tmp";

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

Status Errno() {
    return Status::FromErrno(errno);
}

std::string ParentOf(const std::string& path) {
    std::string p = WithoutTrailingSeparator(path);
    std::size_t cut = p.find_last_of(kNativeSeparator);
    if (cut == std::string::npos) return ".";
    if (cut == 0) return std::string(1, kNativeSeparator);
    return p.substr(0, cut);
}

std::string Join(const std::string& folder, const std::string& name) {
    return WithTrailingSeparator(folder) + name;
}

enum class Kind { Folder, File, Other };

Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISREG(mode) || S_ISLNK(mode)) return Kind::File;
    return Kind::Other;
}

// Reads every entry of an open folder; `visit(name, d_type)` sees each one.
template <class Visit>
Status ForEachEntry(int dirFd, Visit visit) {
    int dup = ::dup(dirFd);
    if (dup < 0) return Errno();
    DirPtr dir(::fdopendir(dup));
    if (!dir) {
        Status s = Errno();
        ::close(dup);
        return s;
    }
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir.get());
        if (!e) break;
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        Status s = visit(std::string(name), e->d_type);
        if (!s.ok()) return s;
    }
    return errno ? Errno() : Status::Ok();
}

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
            Status s = visit(name, e->type);
            if (!s.ok()) return s;
        }
    }
#else
    return ForEachEntry(
        dirFd, [&](std::string name, unsigned char type) { return visit(name.c_str(), type); });
#endif
}

Status SetTimes(int fd, const struct stat& st) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return ::futimens(fd, times) == 0 ? Status::Ok() : Errno();
}

// Copies everything from in to out, one chunk at a time, until the end of in
// (a file that grows or shrinks under us is copied as far as it reaches).
template <class Chunk>
Status CopyBytes(int in, int out, Chunk chunk) {
    constexpr std::size_t kChunk = std::size_t{8} << 20;
    for (;;) {
        ssize_t n = chunk(in, out, kChunk);
        if (n < 0) return Errno();
        if (n == 0) return Status::Ok();
    }
}

Status RemoveLeftover(const std::string& path);

// Writes the temporary for a regular file; leaves nothing behind on failure.
template <class Chunk>
Status WriteRegularTemp(const std::string& source, const struct stat& st, const std::string& temp,
                        Chunk chunk) {
    Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok()) return Errno();
    // A temporary is only ever there when a copy was cut short, so it is
    // cleared when the exclusive create meets it rather than looked for first.
    auto create = [&] {
        return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    };
    int fd = create();
    if (fd < 0 && errno == EEXIST) {
        if (Status s = RemoveLeftover(temp); !s.ok()) return s;
        fd = create();
    }
    Fd out(fd);
    if (!out.ok()) return Errno();
    Status s = CopyBytes(in.get(), out.get(), chunk);
    if (s.ok() && ::fchmod(out.get(), st.st_mode & 07777) != 0) s = Errno();
    if (s.ok()) s = SetTimes(out.get(), st);
    if (s.ok() && ::close(out.release()) != 0) s = Errno();
    if (!s.ok()) ::unlink(temp.c_str());
    return s;
}

Status WriteLinkTemp(const std::string& source, const struct stat& st, const std::string& temp) {
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
    if (n < 0) return Errno();
    target.resize(static_cast<size_t>(n));
    int made = ::symlink(target.c_str(), temp.c_str());
    if (made != 0 && errno == EEXIST) {  // left by a copy cut short
        if (Status s = RemoveLeftover(temp); !s.ok()) return s;
        made = ::symlink(target.c_str(), temp.c_str());
    }
    if (made != 0) return Errno();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        Status s = Errno();
        ::unlink(temp.c_str());
        return s;
    }
    return Status::Ok();
}

Status DeleteTree(int parentFd, const std::string& name);

// Empties an open folder, making it writable first so read-only items go too.
Status EmptyFolder(int dirFd) {
    struct stat st;
    if (::fstat(dirFd, &st) != 0) return Errno();
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(dirFd, st.st_mode | S_IRWXU);
    std::vector<std::pair<std::string, unsigned char>> entries;
    Status s = ForEachEntry(dirFd, [&](std::string name, unsigned char type) {
        entries.emplace_back(std::move(name), type);
        return Status::Ok();
    });
    if (!s.ok()) return s;
    for (const auto& [name, type] : entries) {
        bool folder = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            struct stat est;
            if (::fstatat(dirFd, name.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                return Errno();
            }
            folder = S_ISDIR(est.st_mode);
        }
        s = folder ? DeleteTree(dirFd, name)
                   : (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT ? Status::Ok()
                                                                                 : Errno());
        if (!s.ok()) return s;
    }
    return Status::Ok();
}

Status DeleteTree(int parentFd, const std::string& name) {
    Fd dir(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.ok()) return Errno();
    Status s = EmptyFolder(dir.get());
    if (!s.ok()) return s;
    return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 ? Status::Ok() : Errno();
}

// Removes whatever stands at path (a whole folder included); nothing there is fine.
Status RemoveLeftover(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Status::Ok() : Errno();
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 ? Status::Ok() : Errno();
    Fd parent(::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.ok()) return Errno();
    return DeleteTree(parent.get(), GetFileName(path));
}

}  // namespace

std::string TemporaryNameFor(const std::string& destination) {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a of the final name
    for (unsigned char c : GetFileName(destination))
        h = (h ^ c) * 1099511628211ULL;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(kTempPrefix) + hex + std::string(kTempSuffix);
}

bool IsTemporaryName(std::string_view name) {
    return name.size() == kTempPrefix.size() + 16 + kTempSuffix.size() &&
           name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix);
}

bool PosixFileSystem::FolderExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && KindOf(st.st_mode) == Kind::File;
}

bool PosixFileSystem::PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

Result<FolderListing> PosixFileSystem::ListFolder(const std::string& path) {
    // Safe to call from two threads at once: the comparison reads the source
    // and the target folder of a pair in parallel. Folders are known by their
    // entry type, so only files (and entries of unknown type) cost an fstatat.
    // Names are gathered in a buffer kept per thread and sorted as small
    // records, so each name is copied once, into its final place. A record
    // carries the name's first eight bytes as a number that orders like them
    // (names hold no NUL), which settles most comparisons without memcmp.
    struct Found {  // 32 bytes; a name fits in a directory record, whose length is 16 bits
        std::uint64_t head;
        std::uint32_t offset;
        std::uint16_t size;
        bool folder;
        bool link;
        std::int64_t mtime;
        std::int64_t bytes;
    };
    thread_local std::string names;
    thread_local std::vector<Found> found;
    names.clear();
    found.clear();
    Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return {Errno(), {}};
    Status s = ForEachName(dir.get(), [&](const char* name, unsigned char type) {
        if (IsTemporaryName(name)) return Status::Ok();  // our own, left by an interrupted copy
        std::int64_t mtime = 0, bytes = 0;
        bool folder = type == DT_DIR, link = false;
        if (!folder) {
            if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return Status::Ok();
            struct stat st;
            if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? Status::Ok() : Errno();  // vanished since it was listed
            Kind kind = KindOf(st.st_mode);
            if (kind == Kind::Other) return Status::Ok();
            folder = kind == Kind::Folder;
            mtime = st.st_mtim.tv_sec;
            bytes = st.st_size;
            link = S_ISLNK(st.st_mode);
        }
        const std::size_t size = std::strlen(name);
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < 8; ++i)
            head = head << 8 | (i < size ? static_cast<unsigned char>(name[i]) : 0u);
        found.push_back({head, static_cast<std::uint32_t>(names.size()),
                         static_cast<std::uint16_t>(size), folder, link, mtime, bytes});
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
            r.value.files.push_back({std::string(nameOf(f)), f.mtime, f.bytes, f.link});
    }
    if (names.capacity() > (1u << 20)) {  // after a huge folder, give the memory back
        names = std::string();
        found = std::vector<Found>();
    }
    return r;
}

Status PosixFileSystem::CopyFile(const std::string& source, const std::string& destination) {
    std::string target = destination;
    if (!target.empty() && IsSeparator(target.back())) target += GetFileName(source);
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return Errno();
    if (KindOf(st.st_mode) != Kind::File)
        return Status::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    std::string temp = Join(ParentOf(target), TemporaryNameFor(target));
    auto chunk = [this](int in, int out, std::size_t most) { return CopyChunk(in, out, most); };
    Status s = S_ISLNK(st.st_mode) ? WriteLinkTemp(source, st, temp)
                                   : WriteRegularTemp(source, st, temp, chunk);
    if (!s.ok()) return s;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        s = Errno();
        ::unlink(temp.c_str());
    }
    return s;
}

Status PosixFileSystem::CopyFolder(const std::string& source, const std::string& destination) {
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return Errno();
    if (S_ISLNK(st.st_mode)) return CopyFile(source, WithoutTrailingSeparator(destination));
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR);
    if (IsSameOrInside(destination, source))
        return Status::Error(EINVAL, "Cannot copy a folder into itself");
    // Copies the source's content into `into`, then gives it the source's bits and times.
    auto fill = [&](const std::string& into) {
        Fd dir(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir.ok()) return Errno();
        Status s = ForEachEntry(dir.get(), [&](std::string name, unsigned char type) {
            // The entry's type comes with its name; the copy looks at the
            // item itself anyway, so only a file system that leaves the type
            // out costs a look of its own here.
            Kind kind = type == DT_DIR                     ? Kind::Folder
                        : type == DT_REG || type == DT_LNK ? Kind::File
                                                           : Kind::Other;
            if (type == DT_UNKNOWN) {
                struct stat est;
                if (::fstatat(dir.get(), name.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0)
                    return errno == ENOENT ? Status::Ok() : Errno();
                kind = KindOf(est.st_mode);
            }
            switch (kind) {
                case Kind::Folder:
                    return CopyFolder(Join(source, name), Join(into, name));
                case Kind::File:
                    return CopyFile(Join(source, name), Join(into, name));
                default:
                    return Status::Ok();
            }
        });
        if (!s.ok()) return s;
        Fd out(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!out.ok()) return Errno();
        if (::fchmod(out.get(), st.st_mode & 07777) != 0) return Errno();
        return SetTimes(out.get(), st);
    };
    const std::string dest = WithoutTrailingSeparator(destination);
    struct stat dst;
    if (::lstat(dest.c_str(), &dst) == 0) {
        if (!S_ISDIR(dst.st_mode)) return Status::FromErrno(EEXIST);
        return fill(dest);  // an existing folder is completed in place
    }
    if (errno != ENOENT) return Errno();
    // A new folder is built under a temporary name and renamed into place
    // whole, so a failed or interrupted copy never leaves a part of a folder
    // that passes for the copy; the next copy to the same place clears it.
    const std::string temp = Join(ParentOf(dest), TemporaryNameFor(dest));
    if (Status s = RemoveLeftover(temp); !s.ok()) return s;
    if (::mkdir(temp.c_str(), 0700) != 0) return Errno();
    Status s = fill(temp);
    if (s.ok() && ::rename(temp.c_str(), dest.c_str()) != 0) s = Errno();
    if (!s.ok()) RemoveLeftover(temp);
    return s;
}

Status PosixFileSystem::DeleteFolder(const std::string& path) {
    std::string folder = WithoutTrailingSeparator(path);
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) return Errno();
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR);
    Fd parent(::open(ParentOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.ok()) return Errno();
    return DeleteTree(parent.get(), GetFileName(folder));
}

Status PosixFileSystem::DeleteFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Errno();
    if (S_ISDIR(st.st_mode)) return Status::FromErrno(EISDIR);
    if (::unlink(path.c_str()) != 0) return Errno();
    // A temporary that an interrupted copy to this file left behind goes too.
    ::unlink(Join(ParentOf(path), TemporaryNameFor(path)).c_str());
    return Status::Ok();
}

ssize_t PosixFileSystem::CopyChunk(int in, int out, std::size_t most) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, most, 0);
    if (n >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
        return n;
    std::vector<char> buffer(std::min<std::size_t>(most, std::size_t{1} << 20));
    n = ::read(in, buffer.data(), buffer.size());
    for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0) return -1;
        done += w;
    }
    return n;
}

Result<std::string> PosixFileSystem::CreateFolder(const std::string& path) {
    std::string folder = WithoutTrailingSeparator(path);
    if (folder.empty()) return {Status::FromErrno(ENOENT), {}};
    if (PathExists(folder)) return {Status::FromErrno(EEXIST), {}};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return {Status::Error(ec.value(), ec.message()), {}};
    return {Status::Ok(), folder};
}

Result<std::string> PosixFileSystem::CanonicalPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return {Status::Error(ec.value(), ec.message()), {}};
    return {Status::Ok(), WithoutTrailingSeparator(p.string())};
}

Result<FolderPlace> PosixFileSystem::PlaceOf(const std::string& folder) {
    return LocateFolder(folder);
}

// What the comparison reads beyond the listings, only for two files of one
// name whose times are equal.

Result<std::string> PosixFileSystem::ReadLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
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
Result<int> OpenRegularForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
    Result<int> opened = OpenRegularForReading(a);
    if (!opened.ok()) return {opened.status, false};
    Fd fa(opened.value);
    opened = OpenRegularForReading(b);
    if (!opened.ok()) return {opened.status, false};
    Fd fb(opened.value);
    // Chunks large enough that the system calls cost little, small enough
    // that both still sit in the processor's cache when they are compared.
    constexpr std::size_t kChunk = std::size_t{256} << 10;
    thread_local std::vector<char> buffer(2 * kChunk);
    char* const ba = buffer.data();
    char* const bb = ba + kChunk;
    for (;;) {
        const ssize_t na = ReadUpTo(fa.get(), ba, kChunk);
        if (na < 0) return {Errno(), false};
        const ssize_t nb = ReadUpTo(fb.get(), bb, kChunk);
        if (nb < 0) return {Errno(), false};
        if (na != nb || std::memcmp(ba, bb, static_cast<std::size_t>(na)) != 0)
            return {Status::Ok(), false};
        if (na == 0) return {Status::Ok(), true};
    }
}

}  // namespace twinmere
