// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Disks users back up to, made as images and mounted through FUSE by the
// tests (this kernel has no FAT, exFAT or NTFS driver of its own): FAT by
// fusefat, exFAT by exfat-fuse on a loop device, NTFS by ntfs-3g. Needs
// root and /dev/fuse; each kind says why it cannot be mounted here.

#include <string>

namespace twinmere::reliability {

enum class DiskKind { Fat, Exfat, Ntfs };

const char* NameOf(DiskKind kind);  // "fat", "exfat", "ntfs"

// Why an image of this kind cannot be mounted here, or empty.
std::string WhyNoDisk(DiskKind kind);

// A fresh 64 MiB image of `kind` below `dir`, mounted for the life of the
// object at dir/<kind>.
class DiskImage {
public:
    DiskImage(DiskKind kind, const std::string& dir);
    ~DiskImage();
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    bool mounted() const { return mounted_; }
    // Unmounts and mounts the image again, so that what is read next comes
    // from the disk: a FUSE program may keep each spelling of a name as an
    // item of its own for a while, and serve a replaced file's old content
    // through another spelling until then.
    bool Remount();
    const std::string& path() const { return point_; }

private:
    bool Mount();
    bool Unmount();

    DiskKind kind_;
    std::string image_, point_, loop_;
    bool mounted_ = false;
};

}  // namespace twinmere::reliability
