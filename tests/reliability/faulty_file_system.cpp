// SPDX-License-Identifier: GPL-3.0-or-later
#include "reliability/faulty_file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace twinmere::reliability {

// Gives the name used in the parameterised test names and failure messages; "?" covers a value
// outside the listed enumerators.
std::string_view OpName(Op op) {
    switch (op) {
        case Op::ListFolder:
            return "ListFolder";
        case Op::CopyFolder:
            return "CopyFolder";
        case Op::CopyFile:
            return "CopyFile";
        case Op::DeleteFolder:
            return "DeleteFolder";
        case Op::DeleteFile:
            return "DeleteFile";
        case Op::MoveItem:
            return "MoveItem";
        case Op::HardLink:
            return "HardLink";
        case Op::SetAttributes:
            return "SetAttributes";
    }
    return "?";
}

std::string_view FaultName(Fault fault) {
    switch (fault) {
        case Fault::NoSpace:
            return "no space left (ENOSPC)";
        case Fault::ReadError:
            return "read error half-way (EIO)";
        case Fault::AccessDenied:
            return "access denied (EACCES)";
        case Fault::Vanished:
            return "item vanished (ENOENT)";
        case Fault::Refused:
            return "refused, another file system (EXDEV)";
    }
    return "?";
}

// Gives the errno each fault stands for; the test expects the single report to carry this same
// number.
int ErrorNumber(Fault fault) {
    switch (fault) {
        case Fault::NoSpace:
            return ENOSPC;
        case Fault::ReadError:
            return EIO;
        case Fault::AccessDenied:
            return EACCES;
        case Fault::Vanished:
            return ENOENT;
        case Fault::Refused:
            return EXDEV;
    }
    return 0;
}

// Picks which pairs the test tries: NoSpace only on the two copies, ReadError only on CopyFile,
// Refused only on MoveItem and HardLink, and AccessDenied and Vanished on all eight operations.
bool Applies(Fault fault, Op op) {
    switch (fault) {
        case Fault::NoSpace:
            return op == Op::CopyFile || op == Op::CopyFolder;
        case Fault::ReadError:
            return op == Op::CopyFile;
        case Fault::AccessDenied:
        case Fault::Vanished:
            return true;
        case Fault::Refused:
            return op == Op::MoveItem || op == Op::HardLink;
    }
    return false;
}

// Only a refused move or link is expected to be absorbed, by the caller falling back to a copy, so
// only Refused leaves a run with no report.
bool WorkedAround(Fault fault) {
    return fault == Fault::Refused;
}

// Counts every call of `op`, even after the fault has fired, so the counts match a run without
// faults. It strikes once, at the 1-based planned position: with position 3, only the third call
// of that op strikes.
bool FaultyFileSystem::Strikes(Op op) {
    int n = ++calls_[static_cast<std::size_t>(op)];
    return planned_ && !fired_ && planned_->op == op && n == planned_->position;
}

void FaultyFileSystem::Fire() {
    fired_ = true;
    if (onFire) onFire();
}

std::optional<Status> FaultyFileSystem::UpFront(const std::string& item) {
    // The item is really removed and the call is then let through, so the ENOENT comes from the
    // real file system. The path is kept so the test can treat what vanished as taken by the
    // world.
    if (planned_->fault == Fault::Vanished) {
        std::error_code ec;
        std::filesystem::remove_all(item, ec);
        vanished_ = item;
        Fire();
        return std::nullopt;  // the real call now finds nothing there
    }
    // Every other fault fails the call with its errno before anything on disk is touched.
    Fire();
    return Status::FromErrno(ErrorNumber(planned_->fault));
}

Result<FolderListing> FaultyFileSystem::ListFolder(const std::string& path) {
    if (beforeOp) beforeOp(Op::ListFolder, path);
    {
        // Counting and the strike check for listings happen under a mutex, so concurrent listings
        // cannot both see the planned position.
        std::lock_guard<std::mutex> lock(listing_);
        if (Strikes(Op::ListFolder))
            if (std::optional<Status> s = UpFront(path)) return {*s, {}};
    }
    return PosixFileSystem::ListFolder(path);
}

Status FaultyFileSystem::CopyFolder(const std::string& source, const std::string& destination,
                                    const Replacing* replacing, std::vector<Status>* skipped) {
    if (beforeOp) beforeOp(Op::CopyFolder, source);
    if (Strikes(Op::CopyFolder))
        if (std::optional<Status> s = UpFront(source)) return *s;
    return PosixFileSystem::CopyFolder(source, destination, replacing, skipped);
}

Status FaultyFileSystem::CopyFile(const std::string& source, const std::string& destination,
                                  const Replacing* replacing) {
    if (beforeOp) beforeOp(Op::CopyFile, source);
    if (!Strikes(Op::CopyFile)) return PosixFileSystem::CopyFile(source, destination, replacing);
    // A full disk or read error is not faked up front: the real copy runs and breaks part-way,
    // leaving a partial destination the caller must clean up.
    if (planned_->fault == Fault::NoSpace || planned_->fault == Fault::ReadError) {
        chunk_ = Chunk::Armed;  // the bytes of this copy stop half-way
        Status s = PosixFileSystem::CopyFile(source, destination, replacing);
        // Disarms here so that a copy which never asked for a chunk cannot leave the next copy
        // armed.
        chunk_ = Chunk::Idle;
        return s;
    }
    if (std::optional<Status> s = UpFront(source)) return *s;
    return PosixFileSystem::CopyFile(source, destination, replacing);
}

Status FaultyFileSystem::DeleteFolder(const std::string& path, const DeleteTerms& terms) {
    if (beforeOp) beforeOp(Op::DeleteFolder, path);
    if (Strikes(Op::DeleteFolder))
        if (std::optional<Status> s = UpFront(path)) return *s;
    return PosixFileSystem::DeleteFolder(path, terms);
}

Status FaultyFileSystem::DeleteFile(const std::string& path) {
    if (beforeOp) beforeOp(Op::DeleteFile, path);
    if (Strikes(Op::DeleteFile))
        if (std::optional<Status> s = UpFront(path)) return *s;
    return PosixFileSystem::DeleteFile(path);
}

Status FaultyFileSystem::MoveItem(const std::string& from, const std::string& to) {
    // A refusal comes before `beforeOp` and the count, so refused calls are never counted. That is
    // why runs with the backup folder elsewhere show no MoveItem or HardLink calls.
    if (refuseMoves) return Status::FromErrno(EXDEV, from);
    if (beforeOp) beforeOp(Op::MoveItem, from);
    if (Strikes(Op::MoveItem))
        if (std::optional<Status> s = UpFront(from)) return *s;
    return PosixFileSystem::MoveItem(from, to);
}

Status FaultyFileSystem::HardLink(const std::string& existing, const std::string& link) {
    if (refuseMoves) return Status::FromErrno(EXDEV, existing);
    if (beforeOp) beforeOp(Op::HardLink, existing);
    if (Strikes(Op::HardLink))
        if (std::optional<Status> s = UpFront(existing)) return *s;
    return PosixFileSystem::HardLink(existing, link);
}

Status FaultyFileSystem::SetAttributes(const std::string& path, const Attributes& wanted,
                                       bool owner) {
    if (beforeOp) beforeOp(Op::SetAttributes, path);
    if (Strikes(Op::SetAttributes))
        if (std::optional<Status> s = UpFront(path)) return *s;
    return PosixFileSystem::SetAttributes(path, wanted, owner);
}

// An item inside a folder being copied counts as a CopyFile or CopyFolder
// call of its own. A failing read or a full disk arms the next file's bytes.
Status FaultyFileSystem::BeforeTreeStep(const TreeStep& step) {
    if (atStep) atStep(step);
    // Entering a folder to delete it is not a copy step and is neither counted nor struck.
    if (step.action == TreeStep::Action::EnterToDelete) return Status::Ok();
    const Op op = step.action == TreeStep::Action::CopyFile ? Op::CopyFile : Op::CopyFolder;
    if (!Strikes(op)) return Status::Ok();
    // Returns Ok so this file's copy starts; the armed state makes its chunks fail half-way.
    if (op == Op::CopyFile &&
        (planned_->fault == Fault::NoSpace || planned_->fault == Fault::ReadError)) {
        chunk_ = Chunk::Armed;
        return Status::Ok();
    }
    if (std::optional<Status> s = UpFront(step.path)) return *s;
    return Status::Ok();
}

// Works as Idle, Armed, HalfDone. The first chunk after arming copies at most half the source: for
// an 8000-byte source, at most 4000 bytes. The next call fires and fails. If fstat fails or the
// source is under two bytes, half is 0 and the first call fails at once.
ssize_t FaultyFileSystem::CopyChunk(int in, int out, std::size_t most, bool& reading) {
    if (atChunk) atChunk();
    if (chunk_ == Chunk::Idle) return PosixFileSystem::CopyChunk(in, out, most, reading);
    if (chunk_ == Chunk::Armed) {
        chunk_ = Chunk::HalfDone;
        struct stat st;
        const std::size_t half =
            ::fstat(in, &st) == 0 ? static_cast<std::size_t>(st.st_size) / 2 : 0;
        if (half > 0) return PosixFileSystem::CopyChunk(in, out, std::min(most, half), reading);
    }
    chunk_ = Chunk::Idle;
    Fire();
    // A read error is the source's; a full disk the copy's.
    reading = planned_->fault == Fault::ReadError;
    errno = ErrorNumber(planned_->fault);
    return -1;
}

}  // namespace twinmere::reliability
