#pragma once
// The real file system over POSIX calls. Links inside a tree are never
// followed; copies replace through a temporary file and a rename, and a new
// folder is built under a temporary name and renamed into place whole.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/file_system.h"

namespace twinmere {

class PosixFileSystem : public FileSystem {
public:
    bool FolderExists(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    bool PathExists(const std::string& path) override;
    Result<FolderListing> ListFolder(const std::string& path) override;
    Status CopyFolder(const std::string& source, const std::string& destination) override;
    Status CopyFile(const std::string& source, const std::string& destination) override;
    Status DeleteFolder(const std::string& path) override;
    Status DeleteFile(const std::string& path) override;
    Result<std::string> CreateFolder(const std::string& path) override;
    Result<std::string> CanonicalPath(const std::string& path) override;
    Result<FolderPlace> PlaceOf(const std::string& folder) override;
    Result<std::string> ReadLink(const std::string& path) override;
    Result<bool> SameContent(const std::string& a, const std::string& b) override;
    Result<ItemState> StateOf(const std::string& path) override;
    Status MoveItem(const std::string& from, const std::string& to) override;
    Status HardLink(const std::string& existing, const std::string& link) override;
    Status SetFolderTime(const std::string& folder, std::int64_t mtime,
                         std::int64_t mtimeNanos) override;

protected:
    // Moves up to `most` bytes of file content from in to out at their
    // current offsets; returns the count moved, 0 at the end of in, or -1
    // with errno set. Every copy moves its bytes through here, so a test can
    // make one fail half-way, as a full or failing disk would.
    virtual ssize_t CopyChunk(int in, int out, std::size_t most);
};

// The name of the temporary that a copy to `destination` writes first. It
// depends only on the destination, so a temporary left by an interrupted run
// is replaced by the next copy to the same place.
std::string TemporaryNameFor(const std::string& destination);

// True for a name that TemporaryNameFor produces.
bool IsTemporaryName(std::string_view name);

}  // namespace twinmere
