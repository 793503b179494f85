// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tree_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/tree_delete.h"
#include "platform/posix_open_folder.h"
#include "platform/posix_state.h"
#include "platform/tree_support.h"
#include "platform/unique_fd.h"

namespace twinmere {

using namespace tree;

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
    // The items made in it: all it lists but pipes and devices, or fewer
    // where a copy that goes on past failures left some out.
    std::size_t made = 0;
    bool filesTogether = false;  // its files were copied together, before its folders
};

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

bool Copier::FolderRenamesKeep(int at, const std::string& shownAt) {
    struct stat st;
    if (::fstat(at, &st) != 0) return false;
    if (folderRenamesLose_.count(st.st_dev)) return false;
    if (folderRenamesKeep_.count(st.st_dev)) return true;
#ifdef __linux__
    // Only file systems served by a program (FUSE) have been seen to rename
    // a folder without what it holds; the kernel's own keep it.
    struct statfs served;
    if (::fstatfs(at, &served) == 0 && served.f_type != FUSE_SUPER_MAGIC) {
        folderRenamesKeep_.insert(st.st_dev);
        return true;
    }
#endif
    // A folder holding one file, under a temporary name, renamed to another.
    const std::string beside = Joined(shownAt, "probe");
    auto make = [at](const std::string& n) { return ::mkdirat(at, n.c_str(), 0700); };
    std::string made, madeShown;
    if (!MakeTemporary(at, beside, make, made, madeShown).ok()) return false;
    const std::string moved = RandomTemporaryName(), movedShown = ShownBeside(beside, moved);
    std::optional<bool> kept;
    Fd folder(::openat(at, made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.ok() && ::fstat(folder.get(), &st) == 0 &&
        temporaries_.Register(Identity::Of(st), movedShown).ok()) {
        Fd inside(::openat(folder.get(), "kept", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        const bool ready = inside.ok() && ::close(inside.release()) == 0;
        folder.reset();
        if (ready && Rename(at, made, moved, true).ok()) {
            // Listed, not looked up: a FUSE mount answers a look-up from the
            // kernel's cache of names, which moved with the folder.
            Fd after(::openat(at, moved.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            std::vector<Entry> entries;
            kept = after.ok() && ReadEntries(after.get(), entries).ok() && entries.size() == 1;
            after.reset();
        }
        DropTemporary(at, moved, movedShown, true);
    }
    folder.reset();
    DropTemporary(at, made, madeShown, true);
    if (!kept) return false;  // could not be told: asked again next time
    if (::fstat(at, &st) == 0) (*kept ? folderRenamesKeep_ : folderRenamesLose_).insert(st.st_dev);
    return *kept;
}

void Copier::DropTemporary(int at, const std::string& name, const std::string& shown, bool folder) {
    if (folder)
        (void)DeleteTree(at, name, shown);
    else
        (void)::unlinkat(at, name.c_str(), 0);
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        temporaries_.Release(shown);
}

// On a share every request waits a round trip for the server, and a new
// folder's files, one after another, wait for each other's: made a few at a
// time, their waits overlap, as a plan's folder reads do. The copy is no
// less safe for it: nothing of a folder that is not in place yet can be
// seen, and a failure or a kill leaves no more than the one recorded
// temporary folder it would leave anyway. On a local disk the waits are
// short and one at a time is as fast.
constexpr std::size_t kFilesAtOnceOnShares = 8;

std::size_t Copier::FilesAtOnce(int to) const {
    if (filesAtOnce_ > 0) return filesAtOnce_;
    return ServedRemotely(to) ? kFilesAtOnceOnShares : 1;
}

Status Copier::CopyFilesTogether(const std::vector<std::string>& names, int from, int to,
                                 const std::string& shownFrom, const std::string& shownTo,
                                 std::size_t together, std::vector<Status>* skipped,
                                 std::size_t& made) {
    struct Job {
        std::string name, from, into;
        Status result;
        bool severalNames = false;
    };
    std::vector<Job> jobs;
    jobs.reserve(names.size());
    for (const std::string& name : names) {
        Job& job = jobs.emplace_back(
            Job{name, Joined(shownFrom, name), Joined(shownTo, name), Status::Ok(), false});
        // Each file's step, in the walk's order, as when copied one by one;
        // without `skipped` a failing one ends the copy, so none after it
        // is made.
        job.result = hooks_.step(TreeStep{TreeStep::Action::CopyFile, job.from, job.into});
        if (!job.result.ok()) {
            job.result = job.result.At(job.from);
            if (!skipped) break;
        }
    }
    std::mutex mutex;
    std::size_t next = 0;
    std::exception_ptr thrown;  // goes on from the walk's thread, as it would copying alone
    auto copy = [&](Job& job) {
        // A file with several names is made after the rest, one at a
        // time, so that each of its names finds the copy its first name
        // made (LinkToEarlierCopy).
        struct stat st;
        if (::fstatat(from, job.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_nlink > 1) {
            job.severalNames = true;
            return;
        }
        job.result = CopyItem(from, job.name, to, job.name, job.from, job.into, Making::Fresh);
    };
    auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard lock(mutex);
                if (next == jobs.size()) return;
                i = next++;
            }
            if (!jobs[i].result.ok()) continue;
            try {
                copy(jobs[i]);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!thrown) thrown = std::current_exception();
                next = jobs.size();
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < std::min(together, jobs.size()); ++t)
            helpers.emplace_back(work);
        work();
    }
    if (thrown) std::rethrow_exception(thrown);
    for (Job& job : jobs) {
        if (job.severalNames)
            job.result = CopyItem(from, job.name, to, job.name, job.from, job.into, Making::Fresh);
        if (job.result.ok()) {
            ++made;
            continue;
        }
        if (!skipped) return job.result;
        skipped->push_back(job.result);
    }
    return Status::Ok();
}

Status Copier::CopyTree(int source, int to, const std::string& toName, const std::string& shownFrom,
                        const std::string& shownTo, std::vector<Status>* skipped) {
    copyAgain_ = false;
    const std::size_t before = skipped ? skipped->size() : 0;
    Status s = CopyTreeOnce(source, to, toName, shownFrom, shownTo, skipped);
    if (!copyAgain_) return s;
    copyAgain_ = false;
    if (skipped) skipped->resize(before);  // the second copy meets them again
    return CopyTreeOnce(source, to, toName, shownFrom, shownTo, skipped);
}

// Every failure names the item it happened to: the source item (from, sp)
// when reading it failed, the copy's item (into, dp) when making or writing
// it did, so the user looks on the right disk.
Status Copier::CopyTreeOnce(int source, int to, const std::string& toName,
                            const std::string& shownFrom, const std::string& shownTo,
                            std::vector<Status>* skipped) {
    std::vector<CopyFrame> frames(1);
    CopyFrame& top = frames[0];
    if (::fstat(source, &top.sourceStat) != 0) return ErrnoAt(shownFrom);
    top.source = Identity::Of(top.sourceStat);
    Fd src(::fcntl(source, F_DUPFD_CLOEXEC, 0));
    if (!src.ok()) return ErrnoAt(shownFrom);
    Fd dst;
    struct stat st;
    std::string topTemp, topTempShown;
    if (::fstatat(to, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(st.st_mode)) return Status::FromErrno(EEXIST, shownTo);
        dst.reset(::openat(to, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (errno != ENOENT) {
        return ErrnoAt(shownTo);
    } else {
        // A new folder is built under one temporary name and renamed into
        // place whole, so a failed or interrupted copy never leaves a part
        // of a folder that passes for the copy.
        if (Status s = NewFolder(to, toName, shownTo, topTemp, topTempShown); !s.ok())
            return s.At(shownTo);
        dst.reset(::openat(to, topTemp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        top.fresh = true;
    }
    auto dropTopTemp = [&] {
        if (!topTemp.empty()) DropTemporary(to, topTemp, topTempShown, true);
    };
    if (!dst.ok()) {
        Status s = ErrnoAt(shownTo);
        dropTopTemp();
        return s;
    }
    if (::fstat(dst.get(), &st) != 0) return ErrnoAt(shownTo);
    top.destination = Identity::Of(st);
    const std::size_t together = FilesAtOnce(dst.get());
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
            if (!f.temp.empty()) DropTemporary(dst.get(), f.temp, f.tempShown, true);
            frames.pop_back();
        }
        dropTopTemp();
        return failure;
    };
    // An item that could not be copied: where the caller takes such
    // failures, it is left out and the copy goes on with the rest (the
    // source still holds it, and the failure names it); else all stops.
    auto leftOut = [&](const Status& failure) {
        if (!skipped) return false;
        skipped->push_back(failure);
        return true;
    };

    if (Status s = ReadEntries(src.get(), top.entries); !s.ok()) return unwind(s.At(shownFrom));
    for (;;) {
        CopyFrame& f = frames.back();
        sp.resize(f.sourceLength);
        dp.resize(f.destinationLength);
        if (together > 1 && f.fresh && f.next == 0 && !f.filesTogether) {
            std::vector<std::string> files;
            for (const Entry& e : f.entries)
                if (e.kind == Kind::File) files.push_back(e.name);
            f.filesTogether = files.size() > 1;
            if (f.filesTogether)
                if (Status s = CopyFilesTogether(files, src.get(), dst.get(), sp, dp, together,
                                                 skipped, f.made);
                    !s.ok())
                    return unwind(s);
        }
        if (f.next < f.entries.size()) {
            const Entry e = f.entries[f.next++];
            if (e.kind == Kind::Other) continue;  // pipes, sockets and devices
            const std::string from = Joined(sp, e.name), into = Joined(dp, e.name);
            const Making making = f.fresh ? Making::Fresh : Making::Replacing;
            if (e.kind == Kind::File) {
                if (f.filesTogether) continue;
                Status s = hooks_.step(TreeStep{TreeStep::Action::CopyFile, from, into}).At(from);
                if (s.ok()) s = CopyItem(src.get(), e.name, dst.get(), e.name, from, into, making);
                if (s.ok()) {
                    ++f.made;
                } else if (!leftOut(s)) {
                    return unwind(s);
                }
                continue;
            }
            CopyFrame child;
            child.name = e.name;
            std::string made = e.name;
            // Gives up this subfolder: removes what was made of it, and
            // either goes on with the rest or ends the copy.
            auto giveUp = [&](Status s, bool madeIt) {
                if (madeIt) {
                    (void)::unlinkat(dst.get(), made.c_str(), AT_REMOVEDIR);
                    if (!child.temp.empty()) temporaries_.Release(child.tempShown);
                }
                return leftOut(s) ? Status::Ok() : unwind(s);
            };
            if (Status s = hooks_.step(TreeStep{TreeStep::Action::CopyFolder, from, into});
                !s.ok()) {
                if (Status end = giveUp(s.At(from), false); !end.ok()) return end;
                continue;
            }
            Fd childSrc(::openat(src.get(), e.name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            Status opened = childSrc.ok() ? Status::Ok() : NotAFolderNow(from);
            if (opened.ok() && ::fstat(childSrc.get(), &child.sourceStat) != 0)
                opened = ErrnoAt(from);
            if (opened.ok()) {
                child.source = Identity::Of(child.sourceStat);
                for (const CopyFrame& g : frames)
                    if (g.destination == child.source)
                        opened = Status::Error(EINVAL, "Cannot copy a folder into itself").At(from);
            }
            if (!opened.ok()) {
                if (Status end = giveUp(opened, false); !end.ok()) return end;
                continue;
            }
            Status prepared = Status::Ok();
            if (f.fresh) {
                if (::mkdirat(dst.get(), e.name.c_str(), 0700) != 0) prepared = ErrnoAt(into);
                child.fresh = true;
            } else if (::fstatat(dst.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISDIR(st.st_mode)) prepared = Status::FromErrno(EEXIST, into);
            } else if (errno != ENOENT) {
                prepared = ErrnoAt(into);
            } else {
                prepared = NewFolder(dst.get(), e.name, into, child.temp, child.tempShown).At(into);
                made = child.temp;
                child.fresh = true;
            }
            if (!prepared.ok()) {
                if (Status end = giveUp(prepared, false); !end.ok()) return end;
                continue;
            }
            Fd childDst(
                ::openat(dst.get(), made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!childDst.ok() || ::fstat(childDst.get(), &st) != 0) {
                Status s = ErrnoAt(into);
                childDst.reset();
                // Only a folder this copy made is removed again.
                if (Status end = giveUp(s, !child.temp.empty() || (f.fresh && skipped)); !end.ok())
                    return end;
                continue;
            }
            child.destination = Identity::Of(st);
            child.sourceLength = from.size();
            child.destinationLength = into.size();
            if (Status s = ReadEntries(childSrc.get(), child.entries); !s.ok()) {
                if (skipped) {
                    // Nothing of it can be copied: the folder made for it goes
                    // again, so that the next comparison still finds it missing.
                    childDst.reset();
                    if (Status end = giveUp(s.At(from), child.fresh); !end.ok()) return end;
                    continue;
                }
                frames.push_back(std::move(child));
                dst = std::move(childDst);
                return unwind(s.At(from));
            }
            ++f.made;
            frames.push_back(std::move(child));
            src = std::move(childSrc);
            dst = std::move(childDst);
            sp = from;
            dp = into;
            continue;
        }
        // The folder is full: its own bits and times last, since filling it
        // changed its times and a read-only folder could not have been filled.
        if (Status s = KeepMetadata(src.get(), dst.get(), f.sourceStat, sp, dp, true, f.fresh);
            !s.ok() && !leftOut(s))
            return unwind(s);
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
            const std::string shown = dp.substr(0, f.destinationLength);
            Status s = f.temp == f.name ? Status::Ok() : Rename(dst.get(), f.temp, f.name, true);
            if (s.ok() && f.temp != f.name) s = KeptWhole(dst.get(), f.name, shown, f.made);
            if (s.ok() && f.temp != f.name) s = TimesStay(dst.get(), f.name, f.sourceStat, shown);
            if (!s.ok()) {
                if (!copyAgain_)
                    DropTemporary(dst.get(), f.temp, f.tempShown, true);
                else
                    temporaries_.Release(f.tempShown);
                frames.pop_back();
                if (copyAgain_ || !leftOut(s.At(shown))) return unwind(s.At(shown));
                --frames.back().made;
                continue;
            }
            if (f.temp != f.name) LinkedCopiesMoved(dst.get(), f.temp, f.name);
            temporaries_.Release(f.tempShown);
        }
        frames.pop_back();
    }
    if (topTemp.empty()) return Status::Ok();
    dst.reset();
    if (topTemp != toName) {
        Status s = Rename(to, topTemp, toName, true).At(shownTo);
        if (s.ok()) s = KeptWhole(to, toName, shownTo, frames[0].made);
        if (s.ok()) s = TimesStay(to, toName, frames[0].sourceStat, shownTo);
        if (!s.ok()) {
            if (!copyAgain_)
                dropTopTemp();
            else
                temporaries_.Release(topTempShown);
            return s;
        }
        LinkedCopiesMoved(to, topTemp, toName);
    }
    temporaries_.Release(topTempShown);
    return Status::Ok();
}

Status Copier::DeleteTree(int parent, const std::string& name, const std::string& shown) {
    Result<std::unique_ptr<OpenFolder>> holder = HoldOpenFolder(
        Fd(::fcntl(parent, F_DUPFD_CLOEXEC, 0)), HolderShown(shown, name), &hooks_.step);
    if (!holder.ok()) return holder.status.At(shown);
    return DeleteTreeIn(*holder.value, name, shown, nullptr, nullptr);
}

}  // namespace twinmere
