#include "platform/tree_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/unique_fd.h"

namespace twinmere {

namespace {

Status Errno() {
    return Status::FromErrno(errno);
}

// Metadata a file system may simply not keep (FAT through FUSE answers
// ENOSYS to chmod), as opposed to a failing disk.
bool CannotKeep(int error) {
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP;
}

bool Changed(const struct stat& a, const struct stat& b) {
    return a.st_size != b.st_size || a.st_mtim.tv_sec != b.st_mtim.tv_sec ||
           a.st_mtim.tv_nsec != b.st_mtim.tv_nsec;
}

enum class Kind { Folder, File, Other };

Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISREG(mode) || S_ISLNK(mode)) return Kind::File;
    return Kind::Other;
}

struct Entry {
    std::string name;
    Kind kind;
};

// Every entry of an open folder, in byte order of names. An entry whose type
// the file system leaves out is looked at; one that vanished meanwhile is left out.
Status ReadEntries(int dirFd, std::vector<Entry>& out) {
    out.clear();
    int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return Errno();
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
        Status s = Errno();
        ::close(dup);
        return s;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    ::rewinddir(dir);
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) break;
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        Kind kind = e->d_type == DT_DIR                          ? Kind::Folder
                    : e->d_type == DT_REG || e->d_type == DT_LNK ? Kind::File
                                                                 : Kind::Other;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                return Errno();
            }
            kind = KindOf(st.st_mode);
        }
        out.push_back({std::string(name), kind});
    }
    if (errno) return Errno();
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return Status::Ok();
}

Status Rename(int at, const std::string& from, const std::string& to, bool noReplace) {
#ifdef RENAME_NOREPLACE
    if (noReplace) {
        if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0)
            return Status::Ok();
        if (errno != EINVAL && errno != ENOSYS) return Errno();  // else a file system without it
    }
#else
    (void)noReplace;
#endif
    return ::renameat(at, from.c_str(), at, to.c_str()) == 0 ? Status::Ok() : Errno();
}

// Opens ".." of an open folder and checks that it is the folder recorded on
// the way down: a folder moved meanwhile must not lead the walk elsewhere.
Result<Fd> Up(int from, const Identity& expected, const std::string& shown) {
    Fd up(::openat(from, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!up.ok()) return {Errno(), Fd()};
    struct stat st;
    if (::fstat(up.get(), &st) != 0) return {Errno(), Fd()};
    if (Identity::Of(st) != expected)
        return {Status::AtPath(ESTALE, shown, "was moved while it was worked on; the walk stopped"),
                Fd()};
    return {Status::Ok(), std::move(up)};
}

// A folder that was listed as one and cannot be opened as one now: a link
// or a file put in its place is never followed.
Status NotAFolderNow(const std::string& shown) {
    if (errno == ELOOP || errno == ENOTDIR)
        return Status::AtPath(ELOOP, shown,
                              "is no longer a folder (a link now?); it was not followed and the "
                              "walk stopped");
    return Errno();
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// Waits, when the source was changed within the current second, until that
// second has passed: times are compared in whole seconds, so a change later
// in the same second would otherwise go unseen under the copy's stamp.
void LetTheSecondPass(const struct stat& st) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // File times lag the clock by up to a scheduler tick; 50 ms covers that.
    const timespec settled{st.st_mtim.tv_sec + 1, 50'000'000};
    if (now.tv_sec > settled.tv_sec ||
        (now.tv_sec == settled.tv_sec && now.tv_nsec >= settled.tv_nsec) ||
        now.tv_sec < st.st_mtim.tv_sec)  // a time in the future: waiting would not help
        return;
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &settled, nullptr) == EINTR) {
    }
}

constexpr int kCopyAttempts = 3;

}  // namespace

std::string ShownBeside(const std::string& shown, const std::string& name) {
    std::size_t cut = shown.find_last_of('/');
    return cut == std::string::npos ? name : shown.substr(0, cut + 1) + name;
}

void WarningDesk::SetSink(WarningSink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
    told_.clear();
}

void WarningDesk::Warn(const std::string& path, const char* what, int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!told_.emplace(path, what).second || !sink_) return;
    sink_(FsWarning{path, what, error, Status::FromErrno(error).description});
}

struct Copier::Output {
    Fd fd;
    bool unnamed = false;   // O_TMPFILE: no name until it is whole
    std::string temp;       // a named temporary in the destination folder
    std::string tempShown;  // its path, as the journal knows it
    bool direct = false;    // written under its own name (Making::Fresh)
};

Status Copier::MakeTemporary(int to, const std::string& shownTo,
                             const std::function<int(const std::string&)>& make, std::string& name,
                             std::string& shown, const std::string* fixed) {
    struct stat st;
    if (::fstat(to, &st) != 0) return Errno();
    const Identity folder = Identity::Of(st);
    for (int tries = 0;; ++tries) {
        name = fixed ? *fixed : RandomTemporaryName();
        shown = fixed ? shownTo : ShownBeside(shownTo, name);
        // Recorded before it exists, so no kill can leave it unrecorded.
        if (Status s = journal_.Register(folder, shown, true); !s.ok()) return s;
        int made = make(name);
        if (made < 0) {
            const int error = errno;
            journal_.Release(shown);
            if (error == EEXIST && !fixed && tries < 8) continue;
            return Status::FromErrno(error);
        }
        Fd owned(made > 0 ? made : -1);
        if ((made > 0 ? ::fstat(made, &st)
                      : ::fstatat(to, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)) != 0)
            return Errno();  // stays recorded as pending, for a later run to clear
        journal_.Confirm(shown, Identity::Of(st));
        owned.release();
        return Status::Ok();
    }
}

Status Copier::OpenOutput(int to, const std::string& toName, const std::string& shownTo,
                          Making making, Output& out) {
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (making == Making::Fresh) {
        out.fd.reset(::openat(to, toName.c_str(), kCreate, 0600));
        out.direct = true;
        return out.fd.ok() ? Status::Ok() : Errno();
    }
#ifdef O_TMPFILE
    if (!unnamedMissing_) {
        out.fd.reset(::openat(to, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (out.fd.ok()) {
            out.unnamed = true;
            return Status::Ok();
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return Errno();
    }
#endif
    int fd = -1;
    Status s = MakeTemporary(
        to, shownTo,
        [&](const std::string& name) { return fd = ::openat(to, name.c_str(), kCreate, 0600); },
        out.temp, out.tempShown);
    if (s.ok()) out.fd.reset(fd);
    return s;
}

void Copier::DiscardOutput(int to, Output& out) {
    out.fd.reset();
    if (out.direct) return;  // inside a folder that goes as a whole on failure
    if (!out.temp.empty()) {
        ::unlinkat(to, out.temp.c_str(), 0);
        journal_.Release(out.tempShown);
        out.temp.clear();
    }
}

// Gives the whole copy its name: an unnamed file is linked in (under its own
// name when that is free, else under a temporary that then replaces what
// stands there); a named temporary is renamed over the destination.
Status Copier::PlaceOutput(int to, const std::string& toName, const std::string& shownTo,
                           const struct stat& source, Output& out) {
    if (out.direct) return ::close(out.fd.release()) == 0 ? Status::Ok() : Errno();
    if (out.unnamed) {
        const std::string proc = "/proc/self/fd/" + std::to_string(out.fd.get());
        auto link = [&](const std::string& name) {
            int r = ::linkat(AT_FDCWD, proc.c_str(), to, name.c_str(), AT_SYMLINK_FOLLOW);
            if (r != 0 && errno == ENOENT)  // no /proc: the descriptor itself, where allowed
                r = ::linkat(out.fd.get(), "", to, name.c_str(), AT_EMPTY_PATH);
            return r;
        };
        if (link(toName) == 0) return ::close(out.fd.release()) == 0 ? Status::Ok() : Errno();
        if (errno != EEXIST) return Errno();
        struct stat st;
        if (::fstat(out.fd.get(), &st) != 0) return Errno();
        // Recorded before it has its name, so no kill can leave it unrecorded.
        for (int tries = 0;; ++tries) {
            out.temp = RandomTemporaryName();
            out.tempShown = ShownBeside(shownTo, out.temp);
            if (Status s = journal_.Register(Identity::Of(st), out.tempShown); !s.ok()) {
                out.temp.clear();
                return s;
            }
            if (link(out.temp) == 0) break;
            const int error = errno;
            journal_.Release(out.tempShown);
            out.temp.clear();
            if (error != EEXIST || tries == 8) return Status::FromErrno(error);
        }
    }
    if (::close(out.fd.release()) != 0) return Errno();
    Status s = Rename(to, out.temp, toName, false);
    if (s.ok()) {
        journal_.Release(out.tempShown);
        out.temp.clear();
        s = TimesStay(to, toName, source, shownTo);
    }
    return s;
}

// Sets the times again where a rename changed them: fusefat stamps the
// present time on a file renamed over another.
Status Copier::TimesStay(int at, const std::string& name, const struct stat& source,
                         const std::string& shown) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Errno();
    if (st.st_mtim.tv_sec == source.st_mtim.tv_sec && st.st_mtim.tv_nsec == source.st_mtim.tv_nsec)
        return Status::Ok();
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(at, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) return Status::Ok();
    if (!CannotKeep(errno)) return Errno();
    warnings_.Warn(shown, "times", errno);
    return Status::Ok();
}

Status Copier::KeepMetadata(int fd, const struct stat& st, const std::string& shown, bool folder) {
    (void)folder;
    if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (!CannotKeep(errno)) return Errno();
        warnings_.Warn(shown, "owner", errno);
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        if (!CannotKeep(errno)) return Errno();
        warnings_.Warn(shown, "permissions", errno);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fd, times) != 0) {
        if (!CannotKeep(errno)) return Errno();
        warnings_.Warn(shown, "times", errno);
    }
    return Status::Ok();
}

Status Copier::CopyRegular(int from, const std::string& name, int to, const std::string& toName,
                           const std::string& shownFrom, const std::string& shownTo,
                           Making making) {
    for (int attempt = 1;; ++attempt) {
        Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.ok()) return Errno();
        struct stat before, after;
        if (::fstat(in.get(), &before) != 0) return Errno();
        if (!S_ISREG(before.st_mode)) return Status::FromErrno(EINVAL);
        Output out;
        if (Status s = OpenOutput(to, toName, shownTo, making, out); !s.ok()) return s;
        auto fail = [&](Status s) {
            DiscardOutput(to, out);
            if (out.direct) ::unlinkat(to, toName.c_str(), 0);
            return s;
        };
        constexpr std::size_t kChunk = std::size_t{8} << 20;
        off_t copied = 0;
        for (;;) {
            ssize_t n = hooks_.chunk(in.get(), out.fd.get(), kChunk);
            if (n < 0) return fail(Errno());
            if (n == 0) break;
            copied += n;
        }
        if (::fstat(in.get(), &after) != 0) return fail(Errno());
        bool moved = Changed(before, after) || copied != after.st_size;
        if (!moved) {
            LetTheSecondPass(after);
            struct stat settled;
            if (::fstat(in.get(), &settled) != 0) return fail(Errno());
            moved = Changed(after, settled);
        }
        if (moved) {
            fail(Status::Ok());
            if (attempt < kCopyAttempts) continue;
            return Status::AtPath(EAGAIN, shownFrom,
                                  "kept changing while it was copied; it was not copied, so a "
                                  "later run copies it");
        }
        if (Status s = KeepMetadata(out.fd.get(), before, shownTo, false); !s.ok()) return fail(s);
        Status placed = PlaceOutput(to, toName, shownTo, before, out);
        if (placed.ok()) return placed;
        const int error = placed.number;
        fail(Status::Ok());
        // Linking an unnamed file is refused here (no /proc, no privilege for
        // the descriptor itself): this file system gets named temporaries.
        if (out.unnamed && error != EEXIST && !unnamedMissing_ &&
            (error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == EXDEV ||
             error == EMLINK)) {
            unnamedMissing_ = true;
            --attempt;
            continue;
        }
        return placed;
    }
}

Status Copier::CopyLink(int from, const std::string& name, const struct stat& st, int to,
                        const std::string& toName, const std::string& shownTo, Making making) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(from, name.c_str(), target.data(), target.size());
        if (n < 0) return Errno();
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);  // it grew since it was looked at
    }
    std::string temp, tempShown;
    const std::string* made = &toName;
    if (making == Making::Fresh) {
        if (::symlinkat(target.c_str(), to, toName.c_str()) != 0) return Errno();
    } else {
        Status s = MakeTemporary(
            to, shownTo,
            [&](const std::string& n) { return ::symlinkat(target.c_str(), to, n.c_str()); }, temp,
            tempShown);
        if (!s.ok()) return s;
        made = &temp;
    }
    auto fail = [&](Status s) {
        ::unlinkat(to, made->c_str(), 0);
        if (!temp.empty()) journal_.Release(tempShown);
        return s;
    };
    if (::geteuid() == 0 &&
        ::fchownat(to, made->c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!CannotKeep(errno)) return fail(Errno());
        warnings_.Warn(shownTo, "owner", errno);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(to, made->c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!CannotKeep(errno)) return fail(Errno());
        warnings_.Warn(shownTo, "times", errno);
    }
    if (temp.empty()) return Status::Ok();
    if (Status s = Rename(to, temp, toName, false); !s.ok()) return fail(s);
    if (Status s = TimesStay(to, toName, st, shownTo); !s.ok()) return s;
    journal_.Release(tempShown);
    return Status::Ok();
}

Status Copier::CopyItem(int from, const std::string& name, int to, const std::string& toName,
                        const std::string& shownFrom, const std::string& shownTo, Making making) {
    struct stat st;
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Errno();
    if (S_ISLNK(st.st_mode)) return CopyLink(from, name, st, to, toName, shownTo, making);
    if (!S_ISREG(st.st_mode)) return Status::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return CopyRegular(from, name, to, toName, shownFrom, shownTo, making);
}

namespace {

// One folder on the way down a tree copy.
struct CopyFrame {
    std::string name;  // in its parent, on both sides
    Identity source, destination;
    struct stat sourceStat;
    std::vector<Entry> entries;
    std::size_t next = 0;
    bool fresh = false;     // the destination was made by this copy
    std::string temp;       // the temporary name it is built under, when not yet in place
    std::string tempShown;  // its path, as the journal knows it
    std::size_t sourceLength = 0, destinationLength = 0;  // of the shown paths at this level
};

// How many items a folder copy made in its folder.
std::size_t Count(const CopyFrame& f) {
    return static_cast<std::size_t>(std::count_if(
        f.entries.begin(), f.entries.end(), [](const Entry& e) { return e.kind != Kind::Other; }));
}

}  // namespace

bool Copier::FolderRenamesLose(int at) {
    struct stat st;
    return !folderRenamesLose_.empty() && ::fstat(at, &st) == 0 &&
           folderRenamesLose_.count(st.st_dev) > 0;
}

// Makes a new folder to be filled: under a temporary name, renamed into
// place once whole; or, where renaming a folder loses what it holds, under
// its own name, recorded in the journal until it is whole, so that a kill
// still leaves nothing that passes for the copy.
Status Copier::NewFolder(int at, const std::string& name, const std::string& shown,
                         std::string& built, std::string& recorded) {
    auto make = [at](const std::string& n) { return ::mkdirat(at, n.c_str(), 0700); };
    return MakeTemporary(at, shown, make, built, recorded, FolderRenamesLose(at) ? &name : nullptr);
}

// Checks that a folder renamed into place still holds the `expected` items
// it was built with. fusefat, for one, renames a folder's entry but drops
// what it holds; such a file system gets its folders built in place from
// then on, and the copy is made again.
Status Copier::KeptWhole(int at, const std::string& name, const std::string& shown,
                         std::size_t expected) {
    Fd folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<Entry> entries;
    // At least: another process may have added to it meanwhile.
    if (folder.ok() && ReadEntries(folder.get(), entries).ok() && entries.size() >= expected)
        return Status::Ok();
    struct stat st;
    if (::fstat(at, &st) == 0) folderRenamesLose_.insert(st.st_dev);
    folder.reset();
    (void)DeleteTree(at, name, shown);
    copyAgain_ = true;
    return Status::AtPath(EIO, shown,
                          "lost what it holds when it was renamed into place; it is copied again "
                          "under its own name");
}

Status Copier::CopyTree(int source, int to, const std::string& toName, const std::string& shownFrom,
                        const std::string& shownTo) {
    copyAgain_ = false;
    Status s = CopyTreeOnce(source, to, toName, shownFrom, shownTo);
    if (!copyAgain_) return s;
    copyAgain_ = false;
    return CopyTreeOnce(source, to, toName, shownFrom, shownTo);
}

Status Copier::CopyTreeOnce(int source, int to, const std::string& toName,
                            const std::string& shownFrom, const std::string& shownTo) {
    std::vector<CopyFrame> frames(1);
    CopyFrame& top = frames[0];
    if (::fstat(source, &top.sourceStat) != 0) return Errno();
    top.source = Identity::Of(top.sourceStat);
    Fd src(::fcntl(source, F_DUPFD_CLOEXEC, 0));
    if (!src.ok()) return Errno();
    Fd dst;
    struct stat st;
    std::string topTemp, topTempShown;
    if (::fstatat(to, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(st.st_mode)) return Status::FromErrno(EEXIST);
        dst.reset(::openat(to, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (errno != ENOENT) {
        return Errno();
    } else {
        // A new folder is built under one temporary name and renamed into
        // place whole, so a failed or interrupted copy never leaves a part
        // of a folder that passes for the copy.
        if (Status s = NewFolder(to, toName, shownTo, topTemp, topTempShown); !s.ok()) return s;
        dst.reset(::openat(to, topTemp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        top.fresh = true;
    }
    auto dropTopTemp = [&] {
        if (topTemp.empty()) return;
        (void)DeleteTree(to, topTemp, topTempShown);
        journal_.Release(topTempShown);
    };
    if (!dst.ok()) {
        Status s = Errno();
        dropTopTemp();
        return s;
    }
    if (::fstat(dst.get(), &st) != 0) return Errno();
    top.destination = Identity::Of(st);
    std::string sp = shownFrom, dp = shownTo;
    top.sourceLength = sp.size();
    top.destinationLength = dp.size();

    // Climbs back to the top after a failure, removing the folders still
    // under their temporary names; what cannot be reached stays recorded in
    // the journal for a later run to clear. Below a new top folder there is
    // nothing of the kind: it goes as a whole.
    auto unwind = [&](Status failure) {
        while (topTemp.empty() && frames.size() > 1) {
            CopyFrame& f = frames.back();
            const CopyFrame& parent = frames[frames.size() - 2];
            Result<Fd> up =
                Up(dst.get(), parent.destination, dp.substr(0, parent.destinationLength));
            if (!up.ok()) return failure;
            dst = std::move(up.value);
            if (!f.temp.empty()) {
                (void)DeleteTree(dst.get(), f.temp, f.tempShown);
                journal_.Release(f.tempShown);
            }
            frames.pop_back();
        }
        dropTopTemp();
        return failure;
    };

    if (Status s = ReadEntries(src.get(), top.entries); !s.ok()) return unwind(s);
    for (;;) {
        CopyFrame& f = frames.back();
        sp.resize(f.sourceLength);
        dp.resize(f.destinationLength);
        if (f.next < f.entries.size()) {
            const Entry e = f.entries[f.next++];
            if (e.kind == Kind::Other) continue;  // pipes, sockets and devices
            const std::string from = Joined(sp, e.name), into = Joined(dp, e.name);
            const Making making = f.fresh ? Making::Fresh : Making::Replacing;
            if (e.kind == Kind::File) {
                Status s = hooks_.step(TreeStep{TreeStep::Action::CopyFile, from, into});
                if (s.ok()) s = CopyItem(src.get(), e.name, dst.get(), e.name, from, into, making);
                if (!s.ok()) return unwind(s);
                continue;
            }
            if (Status s = hooks_.step(TreeStep{TreeStep::Action::CopyFolder, from, into}); !s.ok())
                return unwind(s);
            CopyFrame child;
            child.name = e.name;
            Fd childSrc(::openat(src.get(), e.name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!childSrc.ok()) return unwind(NotAFolderNow(from));
            if (::fstat(childSrc.get(), &child.sourceStat) != 0) return unwind(Errno());
            child.source = Identity::Of(child.sourceStat);
            for (const CopyFrame& g : frames)
                if (g.destination == child.source)
                    return unwind(Status::Error(EINVAL, "Cannot copy a folder into itself"));
            std::string made = e.name;
            if (f.fresh) {
                if (::mkdirat(dst.get(), e.name.c_str(), 0700) != 0) return unwind(Errno());
                child.fresh = true;
            } else if (::fstatat(dst.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISDIR(st.st_mode)) return unwind(Status::FromErrno(EEXIST));
            } else if (errno != ENOENT) {
                return unwind(Errno());
            } else {
                Status s = NewFolder(dst.get(), e.name, into, child.temp, child.tempShown);
                if (!s.ok()) return unwind(s);
                made = child.temp;
                child.fresh = true;
            }
            Fd childDst(
                ::openat(dst.get(), made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!childDst.ok() || ::fstat(childDst.get(), &st) != 0) {
                Status s = Errno();
                if (!child.temp.empty()) {
                    ::unlinkat(dst.get(), child.temp.c_str(), AT_REMOVEDIR);
                    journal_.Release(child.tempShown);
                }
                return unwind(s);
            }
            child.destination = Identity::Of(st);
            child.sourceLength = from.size();
            child.destinationLength = into.size();
            if (Status s = ReadEntries(childSrc.get(), child.entries); !s.ok()) {
                frames.push_back(std::move(child));
                dst = std::move(childDst);
                return unwind(s);
            }
            frames.push_back(std::move(child));
            src = std::move(childSrc);
            dst = std::move(childDst);
            sp = from;
            dp = into;
            continue;
        }
        // The folder is full: its own bits and times last, since filling it
        // changed its times and a read-only folder could not have been filled.
        if (Status s = KeepMetadata(dst.get(), f.sourceStat, dp, true); !s.ok()) return unwind(s);
        if (frames.size() == 1) break;
        const CopyFrame& parent = frames[frames.size() - 2];
        Result<Fd> srcUp = Up(src.get(), parent.source, sp.substr(0, parent.sourceLength));
        if (!srcUp.ok()) return unwind(srcUp.status);
        Result<Fd> dstUp =
            Up(dst.get(), parent.destination, dp.substr(0, parent.destinationLength));
        if (!dstUp.ok()) return unwind(dstUp.status);
        src = std::move(srcUp.value);
        dst = std::move(dstUp.value);
        if (!f.temp.empty()) {
            Status s = f.temp == f.name ? Status::Ok() : Rename(dst.get(), f.temp, f.name, true);
            if (s.ok() && f.temp != f.name)
                s = KeptWhole(dst.get(), f.name, dp.substr(0, f.destinationLength), Count(f));
            if (s.ok() && f.temp != f.name)
                s = TimesStay(dst.get(), f.name, f.sourceStat, dp.substr(0, f.destinationLength));
            if (!s.ok()) {
                if (!copyAgain_) (void)DeleteTree(dst.get(), f.temp, f.tempShown);
                journal_.Release(f.tempShown);
                frames.pop_back();
                return unwind(s);
            }
            journal_.Release(f.tempShown);
        }
        frames.pop_back();
    }
    if (topTemp.empty()) return Status::Ok();
    dst.reset();
    if (topTemp != toName) {
        Status s = Rename(to, topTemp, toName, true);
        if (s.ok()) s = KeptWhole(to, toName, shownTo, Count(frames[0]));
        if (s.ok()) s = TimesStay(to, toName, frames[0].sourceStat, shownTo);
        if (!s.ok()) {
            if (!copyAgain_) dropTopTemp();
            journal_.Release(topTempShown);
            return s;
        }
    }
    journal_.Release(topTempShown);
    return Status::Ok();
}

namespace {

struct DeleteFrame {
    std::string name;
    Identity id;
    std::vector<std::string> folders;  // still to be emptied and removed
    std::size_t shownLength = 0;
};

// Makes an open folder writable, removes its files and links, and returns
// the names of its subfolders.
Status EmptyOfFiles(int dirFd, std::vector<std::string>& folders) {
    struct stat st;
    if (::fstat(dirFd, &st) != 0) return Errno();
    if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(dirFd, st.st_mode | S_IRWXU);
    std::vector<Entry> entries;
    if (Status s = ReadEntries(dirFd, entries); !s.ok()) return s;
    folders.clear();
    for (const Entry& e : entries) {
        if (e.kind == Kind::Folder) {
            folders.push_back(e.name);
        } else if (::unlinkat(dirFd, e.name.c_str(), 0) != 0 && errno != ENOENT) {
            return Errno();
        }
    }
    std::reverse(folders.begin(), folders.end());  // taken from the back, in byte order
    return Status::Ok();
}

}  // namespace

Status Copier::DeleteTree(int parent, const std::string& name, const std::string& shown) {
    Fd cur(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!cur.ok()) return Errno();
    struct stat st;
    if (::fstat(cur.get(), &st) != 0) return Errno();
    std::vector<DeleteFrame> frames(1);
    frames[0].name = name;
    frames[0].id = Identity::Of(st);
    frames[0].shownLength = shown.size();
    std::string path = shown;
    if (Status s = EmptyOfFiles(cur.get(), frames[0].folders); !s.ok()) return s;
    for (;;) {
        DeleteFrame& f = frames.back();
        path.resize(f.shownLength);
        if (!f.folders.empty()) {
            DeleteFrame child;
            child.name = std::move(f.folders.back());
            f.folders.pop_back();
            const std::string inner = Joined(path, child.name);
            if (Status s = hooks_.step(TreeStep{TreeStep::Action::EnterToDelete, inner, {}});
                !s.ok())
                return s;
            Fd next(::openat(cur.get(), child.name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.ok()) {
                if (errno == ENOENT) continue;  // gone already
                return NotAFolderNow(inner);
            }
            if (::fstat(next.get(), &st) != 0) return Errno();
            child.id = Identity::Of(st);
            child.shownLength = inner.size();
            if (Status s = EmptyOfFiles(next.get(), child.folders); !s.ok()) return s;
            frames.push_back(std::move(child));
            cur = std::move(next);
            path = inner;
            continue;
        }
        if (frames.size() == 1) break;
        const DeleteFrame& above = frames[frames.size() - 2];
        Result<Fd> up = Up(cur.get(), above.id, path.substr(0, above.shownLength));
        if (!up.ok()) return up.status;
        cur = std::move(up.value);
        if (::unlinkat(cur.get(), f.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return Errno();
        frames.pop_back();
    }
    cur.reset();
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? Status::Ok() : Errno();
}

}  // namespace twinmere
