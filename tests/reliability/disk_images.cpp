// SPDX-License-Identifier: GPL-3.0-or-later
#include "reliability/disk_images.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/test_support.h"

namespace twinmere::reliability {

namespace {

// Runs the shell's `command -v` through std::system, so it is true only when that exits with
// status zero.
bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The programs that WhyNoDisk requires for each kind. The exFAT list has losetup because its image
// is mounted through a loop device, not directly.
std::vector<const char*> ProgramsOf(DiskKind kind) {
    switch (kind) {
        case DiskKind::Fat:
            return {"fusefat", "mkfs.vfat", "fusermount"};
        case DiskKind::Exfat:
            return {"mount.exfat-fuse", "mkfs.exfat", "losetup", "fusermount"};
        case DiskKind::Ntfs:
            return {"ntfs-3g", "mkfs.ntfs", "fusermount"};
    }
    return {};
}

// Output and errors are discarded; only the exit status decides the result.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of a command, without its last line break.
std::string OutputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        ::pclose(pipe);
    }
    // Every trailing line break is dropped, so "a\n\n" gives "a". If popen fails, the result is
    // empty.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace

const char* NameOf(DiskKind kind) {
    switch (kind) {
        case DiskKind::Fat:
            return "fat";
        case DiskKind::Exfat:
            return "exfat";
        case DiskKind::Ntfs:
            return "ntfs";
    }
    return "";
}

// An empty result means an image of this kind can be made. The checks run in order (root,
// /dev/fuse, each program in list order, then loop devices for exFAT), and the first one that
// fails is reported.
std::string WhyNoDisk(DiskKind kind) {
    if (::geteuid() != 0) return "needs root to mount through FUSE";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    for (const char* p : ProgramsOf(kind)) {
        if (OnPath(p)) continue;
        // For NTFS, any missing program gets the ntfs-3g message, not that program's own name.
        if (kind == DiskKind::Ntfs)
            return "ntfs-3g is not installed: it needs fuse3, which Debian 12 does not install "
                   "beside the fuse of fusefat and exfat-fuse";
        return std::string(p) + " is not installed (scripts/install-deps.sh test)";
    }
    if (kind == DiskKind::Exfat && ::access("/dev/loop-control", R_OK | W_OK) != 0)
        return "no loop devices for exfat-fuse, which needs a block device";
    return {};
}

// Each step returns at its first failure, so Mount is never tried after a failed truncate, format
// or loop setup. The 64M image is made by truncate.
DiskImage::DiskImage(DiskKind kind, const std::string& dir)
    : kind_(kind), image_(dir + "/" + NameOf(kind) + ".img"), point_(dir + "/" + NameOf(kind)) {
    testing::MakeFolder(point_);
    if (!Run("truncate -s 64M '" + image_ + "'")) return;
    switch (kind) {
        case DiskKind::Fat:
            if (!Run("mkfs.vfat '" + image_ + "'")) return;
            break;
        case DiskKind::Exfat:
            if (!Run("mkfs.exfat '" + image_ + "'")) return;
            // `losetup -f --show` attaches the image to the first free loop device and prints its
            // path; empty output means nothing was attached.
            loop_ = OutputOf("losetup -f --show '" + image_ + "' 2>/dev/null");
            if (loop_.empty()) return;
            break;
        case DiskKind::Ntfs:
            if (!Run("mkfs.ntfs -F -Q '" + image_ + "'")) return;
            break;
    }
    mounted_ = Mount();
}

bool DiskImage::Mount() {
    const std::string at = " '" + point_ + "'";
    switch (kind_) {
        case DiskKind::Fat:
            return Run("fusefat -o rw+ '" + image_ + "'" + at);
        case DiskKind::Exfat:
            return Run("mount.exfat-fuse '" + loop_ + "'" + at);
        case DiskKind::Ntfs:
            return Run("ntfs-3g '" + image_ + "'" + at);
    }
    return false;
}

// The FUSE program may still be busy with the last writes for a moment.
bool DiskImage::Unmount() {
    // Up to 50 tries, 100 ms apart, so about five seconds before giving up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Run("fusermount -u '" + point_ + "'")) return true;
        ::usleep(100 * 1000);
    }
    return false;
}

bool DiskImage::Remount() {
    if (!mounted_) return false;
    // If either step fails, mounted_ becomes false, so the destructor will not try to unmount
    // again.
    mounted_ = Unmount() && Mount();
    return mounted_;
}

DiskImage::~DiskImage() {
    // Never leave a mount behind the test: lazily, if it will not go now.
    if (mounted_ && !Unmount()) Run("fusermount -u -z '" + point_ + "'");
    // The loop device is detached only after the unmount attempt, since it backs the exFAT mount.
    if (!loop_.empty()) Run("losetup -d '" + loop_ + "'");
}

}  // namespace twinmere::reliability
