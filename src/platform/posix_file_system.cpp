#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "model/path_names.h"
#include "platform/beneath.h"
#include "platform/run_journal.h"
#include "platform/unique_fd.h"

namespace twinmere {

namespace {

constexpr std::string_view kTempPrefix = ".twinmere-";
constexpr std::string_view kTempSuffix = ".tmp";

Status Errno() {
    return Status::FromErrno(errno);
}

std::string ParentOf(const std::string& path) {
    std::string p = WithoutTrailingSeparator(path);
    std::size_t cut = p.find_last_of(kNativeSeparator);
    if (cut == std::string::npos) return ".";
    if (cut == 0) return std::string(1, kNativeSeparator);
    return p.substr(0, cut);
}

enum class Kind { Folder, File, Other };

Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISREG(mode) || S_ISLNK(mode)) return Kind::File;
    return Kind::Other;
}

// Reads every name of an open folder for ListFolder, with as few system
// calls as the platform allows: on Linux one getdents64 per 32 KiB of entries
// straight into a buffer on the stack, elsewhere readdir on a duplicate.
template <class Visit>
Status ForEachName(int dirFd, Visit visit) {
#ifdef __linux__
    struct Dirent64 {
        std::uint64_t ino;
        std::int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
    };
    alignas(8) char buffer[32768];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
        if (n < 0) return Errno();
        if (n == 0) return Status::Ok();
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const Dirent64*>(buffer + at);
            at += e->reclen;
            const char* name = e->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            Status s = visit(name, e->type, static_cast<ino_t>(e->ino));
            if (!s.ok()) return s;
        }
    }
#else
    int dup = ::dup(dirFd);
    if (dup < 0) return Errno();
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
        ::close(dup);
        return Errno();
    }
    Status s;
    for (errno = 0; dirent* e = ::readdir(dir); errno = 0) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        s = visit(e->d_name, e->d_type, e->d_ino);
        if (!s.ok()) break;
    }
    if (s.ok() && errno) s = Errno();
    ::closedir(dir);
    return s;
#endif
}

// The type of the file system a device holds, as /proc/self/mountinfo names it.
std::string MountType(dev_t dev) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted) continue;
        std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) return {};
        std::istringstream rest(line.substr(dash + 3));
        std::string type;
        rest >> type;
        return type;
    }
    return {};
}

// FAT keeps modification times in two-second steps, whether the kernel or a
// FUSE program (fusefat) serves it.
std::int64_t TimeStepOfType(long magic, dev_t dev) {
#ifdef __linux__
    if (magic == MSDOS_SUPER_MAGIC) return 2;
    if (magic == FUSE_SUPER_MAGIC) {
        static const std::set<std::string> fat = {"fuse.fusefat", "fuse.vfat", "fuse.msdos",
                                                  "fuse.fat"};
        return fat.count(MountType(dev)) ? 2 : 1;
    }
#else
    (void)magic;
    (void)dev;
#endif
    return 1;
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + 16 + kTempSuffix.size() ||
        !name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
        return false;
    const std::string_view hex = name.substr(kTempPrefix.size(), 16);
    return std::all_of(hex.begin(), hex.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A folder a plan build or a run works in, opened as the user named it.
struct Root {
    std::string path;  // without a trailing separator
    Fd fd;             // not open while the folder does not exist yet
    Identity id;
    bool locked = false;
};

struct PosixFileSystem::State {
    explicit State(TreeHooks hooks) : copier(journal, warnings, std::move(hooks)) {}

    std::vector<Root> roots;
    bool rootsOpen = false;
    Walk walk = Walk::Kernel;
    RunJournal journal;
    WarningDesk warnings;
    Copier copier;
    std::vector<RunJournal::Claimed> claimed;  // journals of runs no longer running
    std::set<std::pair<dev_t, ino_t>> hidden;  // their temporaries beneath the roots
    std::mutex stepsMutex;
    std::map<dev_t, std::int64_t> timeSteps;

    struct Located {
        Root* root;
        std::string rel;
    };
    // The open root holding path (the innermost, should two hold it), and the rest of the path.
    std::optional<Located> Locate(const std::string& path) {
        Root* best = nullptr;
        for (Root& r : roots)
            if (IsSameOrInside(path, r.path) && (!best || r.path.size() > best->path.size()))
                best = &r;
        if (!best) return std::nullopt;
        const std::string p = WithoutTrailingSeparator(path);
        std::size_t skip = best->path.size();
        while (skip < p.size() && IsSeparator(p[skip]))
            ++skip;
        return Located{best, p.substr(std::min(skip, p.size()))};
    }

    std::int64_t TimeStepOf(int fd, dev_t dev) {
        std::lock_guard<std::mutex> lock(stepsMutex);
        auto it = timeSteps.find(dev);
        if (it != timeSteps.end()) return it->second;
        std::int64_t step = 1;
#ifdef __linux__
        struct statfs sf;
        if (::fstatfs(fd, &sf) == 0) step = TimeStepOfType(static_cast<long>(sf.f_type), dev);
#else
        (void)fd;
#endif
        timeSteps[dev] = step;
        return step;
    }
};

namespace {

Status Outside(const std::string& path) {
    return Status::AtPath(EACCES, path,
                          "lies outside the folders this run works in; it was left alone");
}

}  // namespace

// Where an operation acts: the folder holding the item, opened, and the item's name in it.
struct Place {
    Fd folder;
    std::string name;
};

namespace {

// Beneath an open root the folder is reached from the root, refusing links;
// elsewhere it is opened by its path as named.
Result<Place> PlaceOf(PosixFileSystem::State& state, const std::string& path, bool writing);

}  // namespace

PosixFileSystem::PosixFileSystem()
    : state_(std::make_unique<State>(
          TreeHooks{[this](int in, int out, std::size_t most) { return CopyChunk(in, out, most); },
                    [this](const TreeStep& step) { return BeforeTreeStep(step); }})) {}

PosixFileSystem::~PosixFileSystem() {
    CloseRoots();
}

void PosixFileSystem::WalkByComponent() {
    state_->walk = Walk::ByComponent;
}

void PosixFileSystem::UseNamedTemporaries() {
    state_->copier.UseNamedTemporaries();
}

void PosixFileSystem::SetWorkFolder(const std::string& path) {
    state_->journal.SetFolder(path);
}

void PosixFileSystem::SetWarningSink(WarningSink sink) {
    state_->warnings.SetSink(std::move(sink));
}

namespace {

Result<Fd> OpenFolderAt(PosixFileSystem::State& state, const std::string& path) {
    if (state.rootsOpen) {
        if (auto at = state.Locate(path)) {
            if (!at->root->fd.ok()) return {Status::FromErrno(ENOENT), Fd()};
            return OpenFolderBeneath(at->root->fd.get(), at->rel, state.walk,
                                     WithoutTrailingSeparator(path));
        }
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return {Errno(), Fd()};
    return {Status::Ok(), std::move(fd)};
}

Result<Place> PlaceOf(PosixFileSystem::State& state, const std::string& path, bool writing) {
    const std::string p = WithoutTrailingSeparator(path);
    if (p.empty()) return {Status::FromErrno(ENOENT), {}};
    if (state.rootsOpen) {
        std::optional<PosixFileSystem::State::Located> at = state.Locate(p);
        if (!at && writing) return {Outside(p), {}};
        if (at && at->rel.empty() && writing)
            return {Status::AtPath(EPERM, p,
                                   "is a folder this run works in as a whole; it was left alone"),
                    {}};
        if (at && !at->rel.empty()) {
            if (!at->root->fd.ok()) return {Status::FromErrno(ENOENT), {}};
            const std::size_t cut = at->rel.find_last_of('/');
            const std::string above = cut == std::string::npos ? "" : at->rel.substr(0, cut);
            std::string name = cut == std::string::npos ? at->rel : at->rel.substr(cut + 1);
            if (name == "." || name == "..")
                return {Status::AtPath(EXDEV, p, "leads out of the folder it lies in"), {}};
            Result<Fd> folder =
                OpenFolderBeneath(at->root->fd.get(), above, state.walk, ParentOf(p));
            if (!folder.ok()) return {folder.status, {}};
            return {Status::Ok(), Place{std::move(folder.value), std::move(name)}};
        }
    }
    Fd folder(::open(ParentOf(p).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) return {Errno(), {}};
    return {Status::Ok(), Place{std::move(folder), GetFileName(p)}};
}

// lstat through the place: the item itself, never what a link names.
bool StatItem(PosixFileSystem::State& state, const std::string& path, struct stat& st) {
    if (path.empty()) return false;
    Result<Place> place = PlaceOf(state, path, false);
    return place.ok() && ::fstatat(place.value.folder.get(), place.value.name.c_str(), &st,
                                   AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes whatever stands at path beneath an open root, a whole folder included.
Status RemoveItem(PosixFileSystem::State& state, const std::string& path) {
    Result<Place> place = PlaceOf(state, path, true);
    if (!place.ok()) return place.status;
    const int folder = place.value.folder.get();
    const std::string& name = place.value.name;
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Errno();
    if (S_ISDIR(st.st_mode)) return state.copier.DeleteTree(folder, name, path);
    return ::unlinkat(folder, name.c_str(), 0) == 0 ? Status::Ok() : Errno();
}

// The identity of the item a journal recorded, when it still stands at its
// place beneath an open root: the item itself, or for a pending record an
// item under that random name in the folder recorded.
std::optional<Identity> StillRecorded(PosixFileSystem::State& state, const Leftover& l) {
    auto at = state.Locate(l.path);
    if (!at || at->rel.empty() || !at->root->fd.ok()) return std::nullopt;
    Result<Place> place = PlaceOf(state, l.path, false);
    struct stat item, folder;
    if (!place.ok() || ::fstatat(place.value.folder.get(), place.value.name.c_str(), &item,
                                 AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (l.pending) {
        if (::fstat(place.value.folder.get(), &folder) != 0 || Identity::Of(folder) != l.id)
            return std::nullopt;
    } else if (Identity::Of(item) != l.id) {
        return std::nullopt;
    }
    return Identity::Of(item);
}

}  // namespace

bool PosixFileSystem::FolderExists(const std::string& path) {
    struct stat st;
    if (path.empty()) return false;
    if (state_->rootsOpen) {
        if (auto at = state_->Locate(path); at && !at->rel.empty())
            return StatItem(*state_, path, st) && S_ISDIR(st.st_mode);
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);  // a root counts as named
}

bool PosixFileSystem::FileExists(const std::string& path) {
    struct stat st;
    return StatItem(*state_, path, st) && KindOf(st.st_mode) == Kind::File;
}

bool PosixFileSystem::PathExists(const std::string& path) {
    struct stat st;
    return StatItem(*state_, path, st);
}

Result<FolderListing> PosixFileSystem::ListFolder(const std::string& path) {
    // Safe to call from two threads at once: the comparison reads the source
    // and the target folder of a pair in parallel. Folders are known by their
    // entry type, so only files (and entries of unknown type) cost an fstatat.
    // Names are gathered in a buffer kept per thread and sorted as small
    // records, so each name is copied once, into its final place. A record
    // carries the name's first eight bytes as a number that orders like them
    // (names hold no NUL), which settles most comparisons without memcmp.
    struct Found {
        std::uint64_t head;
        std::uint32_t offset;
        std::uint32_t size;
        std::int64_t mtime;
        bool folder;
    };
    thread_local std::string names;
    thread_local std::vector<Found> found;
    names.clear();
    found.clear();
    Result<Fd> opened = OpenFolderAt(*state_, path);
    if (!opened.ok()) return {opened.status, {}};
    const int dir = opened.value.get();
    struct stat self;
    if (::fstat(dir, &self) != 0) return {Errno(), {}};
    const bool hiding = !state_->hidden.empty();
    Status s = ForEachName(dir, [&](const char* name, unsigned char type, ino_t ino) {
        // A temporary that a run no longer running left here is not the user's.
        if (hiding && state_->hidden.count({self.st_dev, ino})) return Status::Ok();
        std::int64_t mtime = 0;
        bool folder = type == DT_DIR;
        if (!folder) {
            if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return Status::Ok();
            struct stat st;
            if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? Status::Ok() : Errno();  // vanished since it was listed
            Kind kind = KindOf(st.st_mode);
            if (kind == Kind::Other) return Status::Ok();
            folder = kind == Kind::Folder;
            mtime = st.st_mtim.tv_sec;
        }
        const std::size_t size = std::strlen(name);
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < 8; ++i)
            head = head << 8 | (i < size ? static_cast<unsigned char>(name[i]) : 0u);
        found.push_back({head, static_cast<std::uint32_t>(names.size()),
                         static_cast<std::uint32_t>(size), mtime, folder});
        names.append(name, size);
        return Status::Ok();
    });
    if (!s.ok()) return {s, {}};
    auto nameOf = [&](const Found& f) { return std::string_view(names).substr(f.offset, f.size); };
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        return a.head != b.head ? a.head < b.head : nameOf(a) < nameOf(b);
    });
    Result<FolderListing> r;
    const std::size_t folders = static_cast<std::size_t>(
        std::count_if(found.begin(), found.end(), [](const Found& f) { return f.folder; }));
    r.value.folders.reserve(folders);
    r.value.files.reserve(found.size() - folders);
    for (const Found& f : found) {
        if (f.folder)
            r.value.folders.emplace_back(nameOf(f));
        else
            r.value.files.push_back({std::string(nameOf(f)), f.mtime});
    }
    r.value.timeStep = state_->TimeStepOf(dir, self.st_dev);
    if (names.capacity() > (1u << 20)) {  // after a huge folder, give the memory back
        names = std::string();
        found = std::vector<Found>();
    }
    return r;
}

Status PosixFileSystem::CopyFile(const std::string& source, const std::string& destination) {
    std::string target = destination;
    if (!target.empty() && IsSeparator(target.back())) target += GetFileName(source);
    Result<Place> from = PlaceOf(*state_, source, false);
    if (!from.ok()) return from.status;
    struct stat st;
    if (::fstatat(from.value.folder.get(), from.value.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Errno();
    if (KindOf(st.st_mode) != Kind::File)
        return Status::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    Result<Place> to = PlaceOf(*state_, target, true);
    if (!to.ok()) return to.status;
    return state_->copier.CopyItem(from.value.folder.get(), from.value.name, to.value.folder.get(),
                                   to.value.name, WithoutTrailingSeparator(source),
                                   WithoutTrailingSeparator(target), Making::Replacing);
}

Status PosixFileSystem::CopyFolder(const std::string& source, const std::string& destination) {
    Result<Place> from = PlaceOf(*state_, source, false);
    if (!from.ok()) return from.status;
    struct stat st;
    if (::fstatat(from.value.folder.get(), from.value.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Errno();
    if (S_ISLNK(st.st_mode)) return CopyFile(source, WithoutTrailingSeparator(destination));
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR);
    if (IsSameOrInside(destination, source))
        return Status::Error(EINVAL, "Cannot copy a folder into itself");
    Fd folder(::openat(from.value.folder.get(), from.value.name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.ok()) return Errno();
    Result<Place> to = PlaceOf(*state_, destination, true);
    if (!to.ok()) return to.status;
    return state_->copier.CopyTree(folder.get(), to.value.folder.get(), to.value.name,
                                   WithoutTrailingSeparator(source),
                                   WithoutTrailingSeparator(destination));
}

Status PosixFileSystem::DeleteFolder(const std::string& path) {
    Result<Place> place = PlaceOf(*state_, path, true);
    if (!place.ok()) return place.status;
    struct stat st;
    if (::fstatat(place.value.folder.get(), place.value.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0)
        return Errno();
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR);
    return state_->copier.DeleteTree(place.value.folder.get(), place.value.name,
                                     WithoutTrailingSeparator(path));
}

Status PosixFileSystem::DeleteFile(const std::string& path) {
    Result<Place> place = PlaceOf(*state_, path, true);
    if (!place.ok()) return place.status;
    struct stat st;
    if (::fstatat(place.value.folder.get(), place.value.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0)
        return Errno();
    if (S_ISDIR(st.st_mode)) return Status::FromErrno(EISDIR);
    if (::unlinkat(place.value.folder.get(), place.value.name.c_str(), 0) != 0) return Errno();
    return Status::Ok();
}

ssize_t PosixFileSystem::CopyChunk(int in, int out, std::size_t most) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, most, 0);
    if (n >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
        return n;
    std::vector<char> buffer(std::min<std::size_t>(most, std::size_t{1} << 20));
    n = ::read(in, buffer.data(), buffer.size());
    for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0) return -1;
        done += w;
    }
    return n;
}

Status PosixFileSystem::BeforeTreeStep(const TreeStep&) {
    return Status::Ok();
}

Result<std::string> PosixFileSystem::CreateFolder(const std::string& path) {
    const std::string folder = WithoutTrailingSeparator(path);
    if (folder.empty()) return {Status::FromErrno(ENOENT), {}};
    std::optional<State::Located> at;
    if (state_->rootsOpen) {
        at = state_->Locate(folder);
        if (!at) return {Outside(folder), {}};
        if (!at->rel.empty() && !at->root->fd.ok()) return {Status::FromErrno(ENOENT), {}};
    }
    if (!at || at->rel.empty()) {
        // A folder the user named (a missing backup folder): made as named.
        if (at && at->root->fd.ok()) return {Status::FromErrno(EEXIST), {}};
        if (PathExists(folder)) return {Status::FromErrno(EEXIST), {}};
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return {Status::Error(ec.value(), ec.message()), {}};
        if (at) {
            at->root->fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (!at->root->fd.ok() || ::fstat(at->root->fd.get(), &st) != 0) return {Errno(), {}};
            at->root->id = Identity::Of(st);
        }
        return {Status::Ok(), folder};
    }
    // Beneath a root, one component at a time, never through a link.
    Fd current(::fcntl(at->root->fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.ok()) return {Errno(), {}};
    bool made = false;
    for (std::string_view part : PathComponents(at->rel)) {
        const std::string name(part);
        if (name == "." || name == "..")
            return {Status::AtPath(EXDEV, folder, "leads out of the folder it lies in"), {}};
        constexpr int kOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Fd next(::openat(current.get(), name.c_str(), kOpen));
        if (!next.ok() && errno == ENOENT) {
            if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return {Errno(), {}};
            made = true;
            next.reset(::openat(current.get(), name.c_str(), kOpen));
        }
        if (!next.ok()) {
            struct stat st;
            if (errno == ENOTDIR &&
                ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                errno = ELOOP;
            if (errno == ELOOP || errno == ENOTDIR)
                return {Status::AtPath(errno, folder,
                                       "leads through a link or a file; nothing was made"),
                        {}};
            return {Errno(), {}};
        }
        current = std::move(next);
    }
    if (!made) return {Status::FromErrno(EEXIST), {}};
    return {Status::Ok(), folder};
}

Result<std::string> PosixFileSystem::CanonicalPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return {Status::Error(ec.value(), ec.message()), {}};
    return {Status::Ok(), WithoutTrailingSeparator(p.string())};
}

Status PosixFileSystem::OpenRoots(const std::vector<std::string>& roots) {
    CloseRoots();
    std::vector<Root> opened;
    for (const std::string& named : roots) {
        Root r;
        r.path = WithoutTrailingSeparator(named);
        if (r.path.empty() || std::any_of(opened.begin(), opened.end(),
                                          [&](const Root& o) { return o.path == r.path; }))
            continue;
        r.fd.reset(::open(r.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (r.fd.ok() && ::fstat(r.fd.get(), &st) == 0) {
            r.id = Identity::Of(st);
        } else if ((errno != ENOENT && errno != ENOTDIR) || r.fd.ok()) {
            return Status::AtPath(errno, r.path, "cannot be opened");
        }
        opened.push_back(std::move(r));
    }
    state_->roots = std::move(opened);
    state_->rootsOpen = true;
    // Temporaries of runs no longer running, beneath these roots and still
    // the items that were recorded, are hidden from now on.
    state_->claimed = state_->journal.ClaimDead();
    for (const RunJournal::Claimed& c : state_->claimed)
        for (const Leftover& l : c.records)
            if (std::optional<Identity> id = StillRecorded(*state_, l))
                state_->hidden.insert({id->dev, id->ino});
    return Status::Ok();
}

void PosixFileSystem::CloseRoots() {
    state_->roots.clear();  // closing a root's descriptor releases its lock
    state_->rootsOpen = false;
    state_->claimed.clear();
    state_->hidden.clear();
    state_->journal.Finish();
}

Status PosixFileSystem::LockRoot(const std::string& root, bool wait) {
    const std::string p = WithoutTrailingSeparator(root);
    auto it = std::find_if(state_->roots.begin(), state_->roots.end(),
                           [&](const Root& r) { return r.path == p; });
    if (it == state_->roots.end())
        return Status::AtPath(EINVAL, p, "is not a folder this run has open");
    if (!it->fd.ok()) return Status::AtPath(ENOENT, p, "does not exist");
    // The same folder under two names is one lock: a second flock from this
    // process would wait for the first.
    for (const Root& r : state_->roots)
        if (r.locked && r.id == it->id) return it->locked = true, Status::Ok();
    int done;
    while ((done = ::flock(it->fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    if (done != 0) {
        if (errno == EWOULDBLOCK)
            return Status::AtPath(errno, p,
                                  "is in use by another run of Twinmere; this run left it alone");
        return Status::AtPath(errno, p, "cannot be locked");
    }
    it->locked = true;
    return Status::Ok();
}

Status PosixFileSystem::RemoveLeftovers() {
    Status first;
    for (RunJournal::Claimed& c : state_->claimed) {
        std::vector<Leftover> remaining;
        for (const Leftover& l : c.records) {
            auto at = state_->Locate(l.path);
            if (!at || at->rel.empty() || !at->root->fd.ok()) {
                remaining.push_back(l);  // not in this run's trees: left for a run that meets it
                continue;
            }
            // Gone, no longer reachable inside the tree, or something else has the name now.
            std::optional<Identity> id = StillRecorded(*state_, l);
            if (!id) continue;
            Status s = RemoveItem(*state_, l.path);
            if (s.ok()) {
                state_->hidden.erase({id->dev, id->ino});
            } else {
                remaining.push_back(l);
                if (first.ok()) first = s;
            }
        }
        RunJournal::Settle(c, remaining);
    }
    state_->claimed.clear();
    return first;
}

}  // namespace twinmere
