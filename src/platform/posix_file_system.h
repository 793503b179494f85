// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real file system over POSIX calls. Every operation works through open
// folders: beneath an open root each path is resolved from the root without
// following any link, trees are copied and deleted without recursion and
// with a handful of descriptors, and a copy's data gets its name only once
// it is whole.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/file_system.h"
#include "platform/tree_ops.h"

namespace twinmere {

class PosixFileSystem : public FileSystem {
public:
    PosixFileSystem();
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    using FileSystem::CopyFile;
    using FileSystem::CopyFolder;
    using FileSystem::DeleteFolder;
    bool FolderExists(const std::string& path) override;
    Result<FolderListing> ListFolder(const std::string& path) override;
    Status CopyFolder(const std::string& source, const std::string& destination,
                      const Replacing* replacing, std::vector<Status>* skipped) override;
    Status CopyFile(const std::string& source, const std::string& destination,
                    const Replacing* replacing) override;
    Status KeepFolderMetadata(const std::string& source, const std::string& destination) override;
    Status DeleteFile(const std::string& path) override;
    Result<std::string> CreateFolder(const std::string& path) override;
    Result<std::string> CanonicalPath(const std::string& path) override;
    Result<FolderPlace> FolderPlaceOf(const std::string& folder) override;
    Result<std::unique_ptr<OpenFolder>> OpenToWalk(const std::string& path) override;
    Result<ItemHolder> OpenHolder(const std::string& path) override;
    Result<std::string> ReadLink(const std::string& path) override;
    Result<bool> SameContent(const std::string& a, const std::string& b) override;
    Result<ItemState> StateOf(const std::string& path) override;
    Status MoveItem(const std::string& from, const std::string& to) override;
    void HoldFolder(const std::string& folder) override;
    void ReleaseFolders() override;
    Status HardLink(const std::string& existing, const std::string& link) override;
    Status SetAttributes(const std::string& path, const Attributes& wanted, bool owner) override;
    Result<ExtendedAttributes> ExtendedAttributesOf(const std::string& path) override;
    Status SetExtendedAttributes(const std::string& path,
                                 const ExtendedAttributes& wanted) override;
    Status SetFolderTime(const std::string& folder, std::int64_t mtime,
                         std::int64_t mtimeNanos) override;
    Status OpenRoots(const std::vector<std::string>& roots) override;
    void CloseRoots() override;
    Status LockRoot(const std::string& root, bool wait) override;
    Status RemoveLeftovers() override;
    ChangeStamp ChangesCountFromNow() override;
    void AwaitChangeStamp(const ChangeStamp& moment) override;
    void SetWarningSink(WarningSink sink) override;

    // The folder where this run records the temporaries it names (created
    // when missing), so a later run can clear what a killed one left. The
    // windows and the command line pass $XDG_STATE_HOME/Twinmere/runs. Without
    // one, temporaries still have names no other run chooses, but a kill
    // leaves them for good.
    void SetWorkFolder(const std::string& path);

    struct State;  // the open roots, the journal and the copier; inside the .cpp file

protected:
    // Moves up to `most` bytes of file content from in to out at their
    // current offsets; returns the count moved, 0 at the end of in, or -1
    // with errno set and `reading` set when reading `in` failed rather than
    // writing `out`, so the failure names the right file. Every copy moves
    // its bytes through here, so a test can make one fail half-way, as a
    // full or failing disk would.
    virtual ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading);
    // Called before each item inside a tree is copied, and before each
    // folder inside a tree being deleted is entered; a failure returned here
    // stops that copy or deletion with it. A test's way in at a chosen moment.
    virtual Status BeforeTreeStep(const TreeStep& step);
    // For tests: walk paths one openat per component, as where openat2 is missing.
    void WalkByComponent();
    // For tests: write named temporaries, as on a file system without O_TMPFILE.
    void UseNamedTemporaries();
    // For tests: copy n files of a new folder at once, as on a share.
    void CopyFilesAtOnce(std::size_t n);

private:
    void KeepTime(int dir, const char* name, const struct stat& before);

    std::unique_ptr<State> state_;
};

// True for the names our temporaries are given (".twinmere-", 16 hex digits,
// ".tmp"). The file system itself never judges an item by its name, since a
// user's file may be called the same; tests use it to look for leftovers.
bool IsTemporaryName(std::string_view name);

}  // namespace twinmere
