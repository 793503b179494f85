// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the folders a run works in, locking them, and clearing what dead
// runs left beneath them.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "model/path_names.h"
#include "platform/posix_state.h"

namespace twinmere {

using namespace posix;

Status PosixFileSystem::OpenRoots(const std::vector<std::string>& roots) {
    CloseRoots();
    std::vector<Root> opened;
    for (const std::string& named : roots) {
        Root r;
        r.path = WithoutTrailingSeparator(named);
        if (r.path.empty() || std::any_of(opened.begin(), opened.end(),
                                          [&](const Root& o) { return o.path == r.path; }))
            continue;
        r.fd.reset(::open(r.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (r.fd.ok() && ::fstat(r.fd.get(), &st) == 0) {
            r.id = Identity::Of(st);
        } else if ((errno != ENOENT && errno != ENOTDIR) || r.fd.ok()) {
            return Status::AtPath(errno, r.path, "cannot be opened");
        }
        opened.push_back(std::move(r));
    }
    state_->roots = std::move(opened);
    state_->rootsOpen = true;
    // Temporaries of runs no longer running, beneath these roots and still
    // the items that were recorded, are hidden from now on. Their journals
    // are let go again at once: a plan build that stays open must not keep
    // another run from clearing them.
    for (const TemporaryRegister::Claimed& c : state_->temporaries.ClaimDead())
        for (const Leftover& l : c.records)
            if (std::optional<Identity> id = StillRecorded(*state_, l))
                state_->hidden.insert({id->dev, id->ino});
    return Status::Ok();
}

void PosixFileSystem::HoldFolder(const std::string& folder) {
    ReleaseFolders();
    if (!state_->rootsOpen) return;
    const std::optional<State::Located> at = state_->Locate(WithoutTrailingSeparator(folder));
    // A root is reached through its own descriptor anyway.
    if (!at || at->rel.empty() || !at->root->fd.ok()) return;
    Result<Fd> opened = OpenFolderBeneath(at->root->fd.get(), at->rel, state_->walk,
                                          WithoutTrailingSeparator(folder));
    if (!opened.ok()) return;
    std::lock_guard<std::mutex> lock(state_->heldMutex);
    state_->held = {at->root->path, at->rel, std::move(opened.value)};
}

void PosixFileSystem::ReleaseFolders() {
    std::lock_guard<std::mutex> lock(state_->heldMutex);
    state_->held = {};
}

void PosixFileSystem::CloseRoots() {
    ReleaseFolders();
    state_->roots.clear();  // closing a root's descriptor releases its lock
    state_->aboveLocks.clear();
    state_->rootsOpen = false;
    state_->hidden.clear();
    state_->temporaries.Finish();
    state_->copier.ForgetLinkedCopies();
}

namespace {

int Flock(int fd, int how, bool wait) {
    int done;
    while ((done = ::flock(fd, how | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    return done;
}

// Takes a shared lock on each folder above root (see LockRoot).
Status LockAbove(PosixFileSystem::State& state, const Root& root, bool wait) {
    Fd at(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
    Identity id = root.id;
    std::string shown = root.path;
    while (at.ok()) {
        Fd up(::openat(at.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!up.ok() || ::fstat(up.get(), &st) != 0) break;
        const Identity upId = Identity::Of(st);
        if (upId == id) break;  // the top of the file-system tree
        shown = ParentOf(shown);
        const bool ours = std::any_of(state.roots.begin(), state.roots.end(),
                                      [&](const Root& r) { return r.locked && r.id == upId; }) ||
                          std::any_of(state.aboveLocks.begin(), state.aboveLocks.end(),
                                      [&](const auto& a) { return a.first == upId; });
        if (!ours) {
            if (Flock(up.get(), LOCK_SH, wait) == 0) {
                state.aboveLocks.emplace_back(upId, Fd(::fcntl(up.get(), F_DUPFD_CLOEXEC, 0)));
            } else if (errno == EWOULDBLOCK) {
                return Status::AtPath(EWOULDBLOCK, root.path,
                                      "lies inside " +
                                          (shown.empty() ? std::string("a folder") : shown) +
                                          ", which another run of Twinmere is using; this run "
                                          "left it alone");
            }  // a file system without such locks: the folder's own lock still holds
        }
        at = std::move(up);
        id = upId;
    }
    return Status::Ok();
}

}  // namespace

// A run locks each of its folders exclusively and every folder above them
// shared. Two runs then exclude each other on one folder, and also where
// one's folder lies inside the other's: the outer one's exclusive lock meets
// the inner one's shared lock on it. Runs in sibling folders share the locks
// above them. The folders above are found by "..", as the kernel sees them.
Status PosixFileSystem::LockRoot(const std::string& root, bool wait) {
    const std::string p = WithoutTrailingSeparator(root);
    auto it = std::find_if(state_->roots.begin(), state_->roots.end(),
                           [&](const Root& r) { return r.path == p; });
    if (it == state_->roots.end())
        return Status::AtPath(EINVAL, p, "is not a folder this run has open");
    if (!it->fd.ok()) return Status::AtPath(ENOENT, p, "does not exist");
    // The same folder under two names is one lock: a second flock from this
    // process would wait for the first.
    for (const Root& r : state_->roots)
        if (r.locked && r.id == it->id) return it->locked = true, Status::Ok();
    // A shared lock this run took on it as a folder above another of its
    // folders would stand in the way of its own exclusive one.
    std::erase_if(state_->aboveLocks, [&](const auto& a) { return a.first == it->id; });
    if (Flock(it->fd.get(), LOCK_EX, wait) != 0) {
        if (errno != EWOULDBLOCK) return Status::AtPath(errno, p, "cannot be locked");
        const bool onlyBelow = Flock(it->fd.get(), LOCK_SH, false) == 0;
        if (onlyBelow) ::flock(it->fd.get(), LOCK_UN);
        return Status::AtPath(EWOULDBLOCK, p,
                              onlyBelow ? "holds a folder that another run of Twinmere is "
                                          "using; this run left it alone"
                                        : "is in use by another run of Twinmere; this run left "
                                          "it alone");
    }
    it->locked = true;
    return LockAbove(*state_, *it, wait);
}

Status PosixFileSystem::RemoveLeftovers() {
    if (!state_->rootsOpen) return Status::Ok();
    std::vector<TemporaryRegister::Claimed> claimed = state_->temporaries.ClaimDead();
    Status first;
    for (TemporaryRegister::Claimed& c : claimed) {
        std::vector<Leftover> remaining;
        for (const Leftover& l : c.records) {
            auto at = state_->Locate(l.path);
            if (!at || at->rel.empty() || !at->root->fd.ok()) {
                remaining.push_back(l);  // not in this run's trees: left for a run that meets it
                continue;
            }
            // Gone, no longer reachable inside the tree, or something else has the name now.
            std::optional<Identity> id = StillRecorded(*state_, l);
            if (!id) continue;
            Status s = RemoveItem(*state_, l.path);
            if (s.ok()) {
                state_->hidden.erase({id->dev, id->ino});
            } else {
                remaining.push_back(l);
                if (first.ok()) first = s;
            }
        }
        TemporaryRegister::Settle(c, remaining);
    }
    return first;
}
}  // namespace twinmere
