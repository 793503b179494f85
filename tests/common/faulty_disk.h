// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file system that passes every call to another one and makes the Nth
// call of one chosen operation fail, as a disk that is full, refuses access
// or loses the item just then would. Over the seam alone, so it serves any
// platform's file system; the failure comes before the call, or (an item
// that vanishes) the item is really removed first and the call then meets
// its absence.

#include <cerrno>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "model/path_names.h"

namespace twinmere::testing {

class FaultyDisk : public FileSystem {
public:
    enum class Op {
        ListFolder,
        CopyFolder,
        CopyFile,
        DeleteFolder,
        DeleteFile,
        MoveItem,
        HardLink
    };
    static constexpr Op kOps[] = {Op::ListFolder, Op::CopyFolder, Op::CopyFile, Op::DeleteFolder,
                                  Op::DeleteFile, Op::MoveItem,   Op::HardLink};
    // What happens at the chosen call: it fails with `error`, or (kVanish)
    // the item it acts on is removed just before it.
    static constexpr int kVanish = 0;

    explicit FaultyDisk(FileSystem& disk) : disk_(disk) {}
    void Arm(Op op, int position, int error) {
        op_ = op;
        position_ = position;
        error_ = error;
    }
    int Calls(Op op) const {
        auto it = calls_.find(op);
        return it == calls_.end() ? 0 : it->second;
    }
    // The item removed for a kVanish fault, once it was.
    const std::string& vanished() const { return vanished_; }

    bool FolderExists(const std::string& p) override { return disk_.FolderExists(p); }
    Result<FolderListing> ListFolder(const std::string& p) override {
        if (Status s = Meet(Op::ListFolder, p); !s.ok()) return {s, {}};
        return disk_.ListFolder(p);
    }
    using FileSystem::CopyFile;
    using FileSystem::CopyFolder;
    using FileSystem::DeleteFolder;
    Status CopyFolder(const std::string& from, const std::string& to, const Replacing* r,
                      std::vector<Status>* skipped) override {
        if (Status s = Meet(Op::CopyFolder, from); !s.ok()) return s;
        return disk_.CopyFolder(from, to, r, skipped);
    }
    Status CopyFile(const std::string& from, const std::string& to, const Replacing* r) override {
        if (Status s = Meet(Op::CopyFile, from); !s.ok()) return s;
        return disk_.CopyFile(from, to, r);
    }
    Status KeepFolderMetadata(const std::string& from, const std::string& to) override {
        return disk_.KeepFolderMetadata(from, to);
    }
    // The deletion written above the seam, walking through this wrapper: a
    // listing or a removal inside the tree counts as one, and can fail.
    Status DeleteFolder(const std::string& p, const DeleteTerms& terms) override {
        if (Status s = Meet(Op::DeleteFolder, p); !s.ok()) return s;
        return FileSystem::DeleteFolder(p, terms);
    }
    Status DeleteFile(const std::string& p) override {
        if (Status s = Meet(Op::DeleteFile, p); !s.ok()) return s;
        return disk_.DeleteFile(p);
    }
    Result<std::string> CreateFolder(const std::string& p) override {
        return disk_.CreateFolder(p);
    }
    Result<std::string> CanonicalPath(const std::string& p) override {
        return disk_.CanonicalPath(p);
    }
    Result<FolderPlace> FolderPlaceOf(const std::string& p) override {
        return disk_.FolderPlaceOf(p);
    }
    Result<std::unique_ptr<OpenFolder>> OpenToWalk(const std::string& p) override {
        return Wrapped(disk_.OpenToWalk(p));
    }
    Result<ItemHolder> OpenHolder(const std::string& p) override {
        Result<ItemHolder> held = disk_.OpenHolder(p);
        if (held.ok())
            held.value.folder = std::make_unique<Folder>(*this, std::move(held.value.folder));
        return held;
    }
    Result<std::string> ReadLink(const std::string& p) override { return disk_.ReadLink(p); }
    Result<bool> SameContent(const std::string& a, const std::string& b) override {
        return disk_.SameContent(a, b);
    }
    Result<ItemState> StateOf(const std::string& p) override { return disk_.StateOf(p); }
    Status MoveItem(const std::string& from, const std::string& to) override {
        if (Status s = Meet(Op::MoveItem, from); !s.ok()) return s;
        return disk_.MoveItem(from, to);
    }
    Status HardLink(const std::string& existing, const std::string& link) override {
        if (Status s = Meet(Op::HardLink, existing); !s.ok()) return s;
        return disk_.HardLink(existing, link);
    }
    Status SetAttributes(const std::string& p, const Attributes& a, bool owner) override {
        return disk_.SetAttributes(p, a, owner);
    }
    Result<ExtendedAttributes> ExtendedAttributesOf(const std::string& p) override {
        return disk_.ExtendedAttributesOf(p);
    }
    Status SetExtendedAttributes(const std::string& p, const ExtendedAttributes& a) override {
        return disk_.SetExtendedAttributes(p, a);
    }
    Status SetFolderTime(const std::string& p, std::int64_t t, std::int64_t n) override {
        return disk_.SetFolderTime(p, t, n);
    }
    Status OpenRoots(const std::vector<std::string>& roots) override {
        return disk_.OpenRoots(roots);
    }
    void CloseRoots() override { disk_.CloseRoots(); }
    Status LockRoot(const std::string& root, bool wait) override {
        return disk_.LockRoot(root, wait);
    }
    Status RemoveLeftovers() override { return disk_.RemoveLeftovers(); }
    ChangeStamp ChangesCountFromNow() override { return disk_.ChangesCountFromNow(); }
    void AwaitChangeStamp(const ChangeStamp& m) override { disk_.AwaitChangeStamp(m); }
    void HoldFolder(const std::string& p) override { disk_.HoldFolder(p); }
    void ReleaseFolders() override { disk_.ReleaseFolders(); }
    void SetWarningSink(WarningSink sink) override { disk_.SetWarningSink(std::move(sink)); }

private:
    // A folder held by the disk beneath, whose listings and removals meet
    // the faults as the wrapper's own calls do.
    class Folder : public OpenFolder {
    public:
        Folder(FaultyDisk& disk, std::unique_ptr<OpenFolder> inner)
            : disk_(disk), inner_(std::move(inner)) {}
        const std::string& Shown() const override { return inner_->Shown(); }
        Identity Id() const override { return inner_->Id(); }
        Result<std::vector<Entry>> Entries() override {
            if (Status s = disk_.Meet(Op::ListFolder, Shown()); !s.ok()) return {s, {}};
            return inner_->Entries();
        }
        Result<ItemState> StateOf(const std::string& name) override {
            return inner_->StateOf(name);
        }
        Result<std::string> ReadLink(const std::string& name) override {
            return inner_->ReadLink(name);
        }
        Result<std::unique_ptr<OpenFolder>> Enter(const std::string& name) override {
            return disk_.Wrapped(inner_->Enter(name));
        }
        Result<std::unique_ptr<OpenFolder>> Above(const std::string& shown) override {
            return disk_.Wrapped(inner_->Above(shown));
        }
        Status Remove(const std::string& name) override {
            const std::string item = WithTrailingSeparator(Shown()) + name;
            if (Status s = disk_.Meet(Op::DeleteFile, item); !s.ok()) return s;
            return inner_->Remove(name);
        }
        Status RemoveEmptyFolder(const std::string& name) override {
            return inner_->RemoveEmptyFolder(name);
        }
        void LetOwnerChange() override { inner_->LetOwnerChange(); }

    private:
        FaultyDisk& disk_;
        std::unique_ptr<OpenFolder> inner_;
    };

    Result<std::unique_ptr<OpenFolder>> Wrapped(Result<std::unique_ptr<OpenFolder>> held) {
        if (held.ok()) held.value = std::make_unique<Folder>(*this, std::move(held.value));
        return held;
    }

    // Counts the call; at the chosen one, the fault.
    Status Meet(Op op, const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);  // listings come from several threads
        if (++calls_[op] != position_ || op != op_) return Status::Ok();
        if (error_ != kVanish) return Status::FromErrno(error_, path);
        Result<ItemState> st = disk_.StateOf(path);
        if (st.ok() && st.value.kind == ItemState::Kind::Folder)
            (void)disk_.DeleteFolder(path);
        else if (st.ok() && st.value.kind != ItemState::Kind::None)
            (void)disk_.DeleteFile(path);
        vanished_ = WithoutTrailingSeparator(path);
        return Status::Ok();
    }

    FileSystem& disk_;
    std::mutex mutex_;
    std::map<Op, int> calls_;
    Op op_ = Op::ListFolder;
    int position_ = 0;
    int error_ = 0;
    std::string vanished_;
};

}  // namespace twinmere::testing
