// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A descriptor that closes itself, and the identity of an opened item.

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace twinmere {

class Fd {
public:
    Fd() : fd_(-1) {}
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Device and inode: what an item is, whatever name it stands under.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity&) const = default;
    static Identity Of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
};

}  // namespace twinmere
