// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix_open_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/tree_support.h"

namespace twinmere {

namespace {

using namespace tree;

// Enter opens with these flags, so a name that is now a symbolic link or not a folder fails
// instead of being followed; Above drops O_NOFOLLOW because it opens "..".
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder's item and mount: a bind mount of a folder of the same file
// system has the same device, so the kernel's mount id tells them apart
// where it can.
Result<OpenFolder::Identity> IdentityOf(int fd) {
#if defined(__linux__) && defined(STATX_MNT_ID)
    struct statx sx;
    // With AT_EMPTY_PATH and an empty name, statx reports on fd itself; if it fails or leaves out
    // the item number, the fstat below answers instead.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_INO)) {
        // A mount id of 0 stands for one the kernel did not give, as on the fstat path.
        const std::uint64_t mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
        return {Status::Ok(), {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, mount}};
    }
#endif
    struct stat st;
    if (::fstat(fd, &st) != 0) return {Errno(), {}};
    return {Status::Ok(), {st.st_dev, st.st_ino, 0}};
}

// Every operation names items relative to the held descriptor through *at calls, never by a full
// path; shown_ serves only to name items in errors and in hook steps.
class PosixOpenFolder : public OpenFolder {
public:
    // tells_ is false for the folder from HoldOpenFolder and true for each folder Held makes, so
    // Enter tells the hook nothing until one level below the first folder.
    PosixOpenFolder(Fd fd, std::string shown, Identity id, const StepHook* hook, bool tells)
        : fd_(std::move(fd)), shown_(std::move(shown)), id_(id), hook_(hook), tells_(tells) {}

    const std::string& Shown() const override { return shown_; }
    Identity Id() const override { return id_; }

    // Only whether an entry is a folder is kept from each read entry's kind.
    Result<std::vector<Entry>> Entries() override {
        std::vector<tree::Entry> read;
        if (Status s = ReadEntries(fd_.get(), read); !s.ok()) return {s.At(shown_), {}};
        std::vector<Entry> entries;
        entries.reserve(read.size());
        for (tree::Entry& e : read)
            entries.push_back({std::move(e.name), e.kind == Kind::Folder});
        return {Status::Ok(), std::move(entries)};
    }

    Result<ItemState> StateOf(const std::string& name) override {
        struct stat st;
        if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Result<ItemState>{} : Result<ItemState>{At(name), {}};
        return {Status::Ok(), StateOfStat(st)};
    }

    Result<std::string> ReadLink(const std::string& name) override {
        char target[4096];
        const ssize_t n = ::readlinkat(fd_.get(), name.c_str(), target, sizeof target);
        if (n < 0) return {At(name), {}};
        // readlinkat writes no terminating null, so the returned count alone bounds the string.
        return {Status::Ok(), std::string(target, static_cast<std::size_t>(n))};
    }

    Result<std::unique_ptr<OpenFolder>> Enter(const std::string& name) override {
        const std::string inner = Joined(shown_, name);
        // Both the pointer and the function it points to must be set before a step is told.
        if (hook_ && *hook_ && tells_) {
            if (Status s = (*hook_)(TreeStep{TreeStep::Action::EnterToDelete, inner, {}}); !s.ok())
                return {s.At(inner), nullptr};
        }
        Fd next(::openat(fd_.get(), name.c_str(), kOpenFolder));
        // Only ENOENT keeps its errno; any other failure to open is reported as the name no longer
        // being a folder.
        if (!next.ok()) return {errno == ENOENT ? ErrnoAt(inner) : NotAFolderNow(inner), nullptr};
        return Held(std::move(next), inner);
    }

    Result<std::unique_ptr<OpenFolder>> Above(const std::string& shown) override {
        Fd up(::openat(fd_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // The caller supplies shown, since the name of the folder above is not known here.
        if (!up.ok()) return {ErrnoAt(shown), nullptr};
        return Held(std::move(up), shown);
    }

    Status Remove(const std::string& name) override {
        return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 ? Status::Ok() : At(name);
    }

    Status RemoveEmptyFolder(const std::string& name) override {
        return ::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0 ? Status::Ok() : At(name);
    }

    void LetOwnerChange() override {
        struct stat st;
        // Owner read, write and search are added only when one is missing, for example 0555
        // becomes 0755; a failing fchmod is ignored.
        if (::fstat(fd_.get(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
            (void)::fchmod(fd_.get(), st.st_mode | S_IRWXU);
    }

private:
    // Must run right after the failing call, while errno still holds its error.
    Status At(const std::string& name) const { return ErrnoAt(Joined(shown_, name)); }

    Result<std::unique_ptr<OpenFolder>> Held(Fd fd, const std::string& shown) const {
        // The identity comes from the new descriptor itself, so it describes the folder actually
        // opened.
        Result<Identity> id = IdentityOf(fd.get());
        if (!id.ok()) return {id.status.At(shown), nullptr};
        return {Status::Ok(),
                std::make_unique<PosixOpenFolder>(std::move(fd), shown, id.value, hook_, true)};
    }

    Fd fd_;
    std::string shown_;
    Identity id_;
    const StepHook* hook_;
    bool tells_;
};

}  // namespace

Result<std::unique_ptr<OpenFolder>> HoldOpenFolder(Fd fd, std::string shown, const StepHook* hook) {
    Result<OpenFolder::Identity> id = IdentityOf(fd.get());
    if (!id.ok()) return {id.status.At(shown), nullptr};
    return {Status::Ok(), std::make_unique<PosixOpenFolder>(std::move(fd), std::move(shown),
                                                            id.value, hook, false)};
}

}  // namespace twinmere
