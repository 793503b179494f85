#pragma once
// The real file system over POSIX calls. Links inside a tree are never
// followed; copies replace through a temporary file and a rename.

#include <string>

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
};

// The name of the temporary that a copy to `destination` writes first. It
// depends only on the destination, so a temporary left by an interrupted run
// is replaced by the next copy to the same place.
std::string TemporaryNameFor(const std::string& destination);

// True for a name that TemporaryNameFor produces.
bool IsTemporaryName(const std::string& name);

}  // namespace twinmere
