// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real file system with one fault injected: the Nth call of a chosen
// operation fails with a chosen error. The items a folder copy copies inside
// it count as calls too (through the tree-step seam), so a position can fall
// inside a folder. A test can also act on the trees at a chosen moment.

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix_file_system.h"

namespace twinmere::reliability {

// MoveItem and HardLink save items into the backup folder (a move for an
// item to delete, a second name for a file to overwrite).
enum class Op {
    ListFolder,
    CopyFolder,
    CopyFile,
    DeleteFolder,
    DeleteFile,
    MoveItem,
    HardLink,
    SetAttributes
};
inline constexpr std::array kOps = {Op::ListFolder,   Op::CopyFolder,   Op::CopyFile,
                                    Op::DeleteFolder, Op::DeleteFile,   Op::MoveItem,
                                    Op::HardLink,     Op::SetAttributes};

enum class Fault {
    NoSpace,       // ENOSPC: a file's bytes stop half-way; anything else is refused up front
    ReadError,     // EIO: reading a file's bytes fails half-way
    AccessDenied,  // EACCES: the operation is refused before it touches anything
    Vanished,      // ENOENT: the item is really removed just before the operation
    Refused,       // EXDEV: a move or link the file system will not make (another one)
};
inline constexpr std::array kFaults = {Fault::NoSpace, Fault::ReadError, Fault::AccessDenied,
                                       Fault::Vanished, Fault::Refused};

std::string_view OpName(Op op);
std::string_view FaultName(Fault fault);
int ErrorNumber(Fault fault);
// Whether the fault has a meaning for that operation (no space or a read
// error while deleting has none).
bool Applies(Fault fault, Op op);
// Whether a run meeting the fault is to carry on as if nothing had happened
// (a refused move or link is made a copy instead), rather than fail.
bool WorkedAround(Fault fault);

struct FaultPlan {
    Op op;
    Fault fault;
    int position;  // from 1: the call of op that fails
};

class FaultyFileSystem : public PosixFileSystem {
public:
    explicit FaultyFileSystem(std::optional<FaultPlan> wanted = std::nullopt) : planned_(wanted) {}

    // Refuses every move and link with EXDEV, as where the backup folder lies
    // on another file system (not a fault: such calls are not counted).
    bool refuseMoves = false;
    // Called once, at the moment the fault strikes.
    std::function<void()> onFire;
    // Called before each top-level operation, with the path it works on.
    std::function<void(Op op, const std::string& path)> beforeOp;
    // Called before each item inside a tree that a copy or deletion works on.
    std::function<void(const TreeStep& step)> atStep;
    // Called before each chunk of a file's bytes is copied.
    std::function<void()> atChunk;

    using PosixFileSystem::UseNamedTemporaries;
    using PosixFileSystem::WalkByComponent;

    int Calls(Op op) const { return calls_[static_cast<std::size_t>(op)]; }
    bool Fired() const { return fired_; }
    // What a Vanished fault removed; empty otherwise.
    const std::string& VanishedPath() const { return vanished_; }

    Result<FolderListing> ListFolder(const std::string& path) override;
    using PosixFileSystem::CopyFile;
    using PosixFileSystem::CopyFolder;
    using PosixFileSystem::DeleteFolder;
    Status CopyFolder(const std::string& source, const std::string& destination,
                      const Replacing* replacing, std::vector<Status>* skipped) override;
    Status CopyFile(const std::string& source, const std::string& destination,
                    const Replacing* replacing) override;
    Status DeleteFolder(const std::string& path, const DeleteTerms& terms) override;
    Status DeleteFile(const std::string& path) override;
    Status MoveItem(const std::string& from, const std::string& to) override;
    Status HardLink(const std::string& existing, const std::string& link) override;
    Status SetAttributes(const std::string& path, const Attributes& wanted, bool owner) override;

protected:
    ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading) override;
    Status BeforeTreeStep(const TreeStep& step) override;

private:
    // Counts the call; true when this is the one that fails.
    bool Strikes(Op op);
    void Fire();
    // Up front: the error at once, or the item removed so the real call meets ENOENT.
    std::optional<Status> UpFront(const std::string& item);

    std::optional<FaultPlan> planned_;
    // The comparison lists folders on several threads at once.
    std::mutex listing_;
    std::array<int, kOps.size()> calls_{};
    bool fired_ = false;
    std::string vanished_;
    enum class Chunk { Idle, Armed, HalfDone } chunk_ = Chunk::Idle;
};

}  // namespace twinmere::reliability
