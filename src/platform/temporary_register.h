// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The temporaries a run names, kept in a small journal file of its own in a
// work folder, with a lock on that file for as long as the run lives. A later
// run that can take the lock of a journal knows its owner is gone, and clears
// what that owner left behind; a live run's temporaries are never touched.

#include <mutex>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "platform/unique_fd.h"

namespace twinmere {

// A temporary as its run recorded it: what it is and where it was named.
// A run records the name it is about to make first, with the identity of the
// folder that gets it (pending), and the item's own identity once it is
// made: a kill between making and recording leaves nothing unrecorded. The
// name is random, so a pending record names that run's own item when it is
// found in the same folder.
struct Leftover {
    Identity id;
    std::string path;
    bool pending = false;  // id is the folder's; the item may or may not have been made
    // The user's file about to be replaced, under the temporary's name for a
    // moment: known by its identity alone, never by the name it has then.
    bool displaced = false;
};

// A random name that no other run chooses: ".twinmere-" 16 hex digits ".tmp".
std::string RandomTemporaryName();

class TemporaryRegister {
public:
    TemporaryRegister() = default;
    TemporaryRegister(const TemporaryRegister&) = delete;
    TemporaryRegister& operator=(const TemporaryRegister&) = delete;
    ~TemporaryRegister();

    // Where journals live; without a folder nothing is recorded.
    void SetFolder(const std::string& folder);
    bool Active() const { return !folder_.empty(); }

    // Records a temporary before anything else can see it under its name:
    // its identity, or (pending) the identity of the folder that is to hold
    // it. Fails when the journal cannot be written: a temporary nobody could
    // clear up later is not made.
    Status Register(const Identity& id, const std::string& path, bool pending = false);
    // Records the user's file that is about to take a temporary's name (see
    // Leftover::displaced).
    Status RegisterDisplaced(const Identity& id, const std::string& path);
    // A pending temporary has been made: its own identity replaces the folder's.
    void Confirm(const std::string& path, const Identity& id);
    // The temporary was renamed into place or removed.
    void Release(const std::string& path);
    // Removes this run's journal when it holds nothing (the run is done).
    void Finish();

    // A journal of a run no longer running, locked by this one until Settle.
    struct Claimed {
        Fd fd;
        std::string path;
        std::vector<Leftover> records;
    };
    // Takes every journal in the folder whose lock is free.
    std::vector<Claimed> ClaimDead() const;
    // Writes back what remains of a claimed journal, or removes it when nothing does.
    static void Settle(Claimed& claimed, const std::vector<Leftover>& remaining);

private:
    Status Add(const Leftover& record);
    Status Start();
    Status Rewrite();

    std::string folder_;
    std::string own_;  // this run's journal, once it has one
    Fd fd_;
    std::vector<Leftover> open_;
    std::mutex mutex_;
};

}  // namespace twinmere
