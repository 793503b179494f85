// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real file system over Win32 and the native calls beneath it. Beneath
// an open root every item is opened from its folder's handle, one name at a
// time, with reparse points (junctions, symbolic links, mount points) opened
// as themselves: no link inside a tree is ever followed. Built on Windows
// only.

#include <memory>
#include <string>
#include <vector>

#include "engine/file_system.h"

namespace twinmere {

class WindowsFileSystem : public FileSystem {
public:
    WindowsFileSystem();
    ~WindowsFileSystem() override;
    WindowsFileSystem(const WindowsFileSystem&) = delete;
    WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;
    using FileSystem::CopyFile;
    using FileSystem::CopyFolder;
    using FileSystem::DeleteFolder;

    bool FolderExists(const std::string& path) override;
    Result<FolderListing> ListFolder(const std::string& path) override;
    Result<ItemState> StateOf(const std::string& path) override;
    Result<std::string> CanonicalPath(const std::string& path) override;
    Result<FolderPlace> FolderPlaceOf(const std::string& folder) override;
    Result<std::unique_ptr<OpenFolder>> OpenToWalk(const std::string& path) override;
    Result<ItemHolder> OpenHolder(const std::string& path) override;
    Result<std::string> ReadLink(const std::string& path) override;
    Result<bool> SameContent(const std::string& a, const std::string& b) override;
    Result<ExtendedAttributes> ExtendedAttributesOf(const std::string& path) override;
    Status OpenRoots(const std::vector<std::string>& roots) override;
    void CloseRoots() override;
    void HoldFolder(const std::string& folder) override;
    void ReleaseFolders() override;
    Status LockRoot(const std::string& root, bool wait) override;
    Status RemoveLeftovers() override;
    ChangeStamp ChangesCountFromNow() override;
    void AwaitChangeStamp(const ChangeStamp& moment) override;
    void SetWarningSink(WarningSink sink) override;

    Status CopyFolder(const std::string& source, const std::string& destination,
                      const Replacing* replacing, std::vector<Status>* skipped) override;
    Status CopyFile(const std::string& source, const std::string& destination,
                    const Replacing* replacing) override;
    Status KeepFolderMetadata(const std::string& source, const std::string& destination) override;
    Status DeleteFile(const std::string& path) override;
    Result<std::string> CreateFolder(const std::string& path) override;
    Status MoveItem(const std::string& from, const std::string& to) override;
    Status HardLink(const std::string& existing, const std::string& link) override;
    Status SetAttributes(const std::string& path, const Attributes& wanted, bool owner) override;
    Status SetExtendedAttributes(const std::string& path,
                                 const ExtendedAttributes& wanted) override;
    Status SetFolderTime(const std::string& folder, std::int64_t mtime,
                         std::int64_t mtimeNanos) override;

    struct State;  // the open roots and their locks; inside the .cpp file

private:
    Status FillFolder(const std::string& source, const std::string& built, const std::string& shown,
                      std::vector<Status>* skipped);
    std::unique_ptr<State> state_;
};

}  // namespace twinmere
