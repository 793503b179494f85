// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "model/profile.h"

namespace fs = std::filesystem;

namespace twinmere::testing {

// mkdtemp fills in the XXXXXX of the writable buffer in place and creates the folder with that
// name; a failure throws, so a TempDir never exists without its folder.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "twinmere-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Read-only folders made by a test must not stop the clean-up.
    std::error_code ec;
    // Every call takes an error_code, so the destructor never throws. owner_all is added to each
    // real folder so its contents can be removed, and links are skipped.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

// PairLine("/s", "/t", "0000") gives "|/s| => |/t|", then fifty spaces, then "|0000|".
std::string PairLine(const std::string& source, const std::string& target,
                     const std::string& code) {
    // Composed by hand: tests also store codes that no editor would make.
    return "|" + source + "| => |" + target + "|" + std::string(50, ' ') + "|" + code + "|";
}

std::map<std::string, std::string> FullSnapshot(const std::string& root) {
    std::map<std::string, std::string> items;
    auto describe = [](const fs::path& p) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) return std::string("<gone>");
        std::string what = S_ISDIR(st.st_mode)   ? "folder"
                           : S_ISLNK(st.st_mode) ? "link " + fs::read_symlink(p).string()
                           : S_ISREG(st.st_mode) ? "file " + ReadFile(p.string())
                                                 : "special";  // a pipe is never opened
        // std::to_string prints the mode in decimal, so 0755 reads "493"; the time keeps whole
        // seconds only.
        return what + " mode " + std::to_string(st.st_mode & 07777) + " time " +
               std::to_string(st.st_mtim.tv_sec);
    };
    std::error_code ec;
    // symlink_status does not follow a link, so a root that is a link to a folder, or that is
    // missing, gives an empty map.
    if (!fs::is_directory(fs::symlink_status(root, ec))) return items;
    items["."] = describe(root);
    // This is the throwing iterator form: an unreadable folder ends the test with an exception
    // rather than giving a short snapshot. Linked folders are not entered.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
        items[it->path().lexically_relative(root).string()] = describe(it->path());
    return items;
}

std::vector<ProfileProblem> BuildPlanFromLines(Workspace& ws, const std::vector<ProfileRow>& rows) {
    std::vector<Profile> profiles;
    std::vector<std::size_t> ticked;
    for (const ProfileRow& row : rows) {
        // The index is taken before the push, so it is the new profile's index: rows that are
        // ticked, unticked, ticked give {0, 2}.
        if (row.ticked) ticked.push_back(profiles.size());
        profiles.push_back(ProfileFromLine(row.line));
    }
    ws.SetProfiles(std::move(profiles));
    return ws.BuildPlan(ticked);
}

std::vector<ProfileProblem> BuildPlanInto(FileSystem& fs, ErrorReporter& reporter,
                                          const std::vector<ProfileRow>& rows,
                                          const std::string& backupFolder, Plan& plan,
                                          FileComparison comparison) {
    Workspace ws(fs, reporter);
    ws.SetBackupFolder(backupFolder);
    ws.SetFileComparison(comparison);
    std::vector<ProfileProblem> left = BuildPlanFromLines(ws, rows);
    // The plan is moved out before the local workspace is destroyed at return.
    plan = std::move(ws.plan());
    return left;
}

namespace {

// Appends each line of the record to a string, as the log's body reads.
class BodyRecorder : public RunObserver {
public:
    explicit BodyRecorder(std::string& log) : log_(log) {}
    // Each line is preceded by CR LF, as the log sink writes the lines of a record.
    void EntryStarted(const RunStep& step) override { log_ += "\r\n" + step.text; }
    void BackupMade(const std::string& saved, const std::string& backupPath) override {
        log_ += "\r\n" + BackupLine(saved, backupPath);
    }

private:
    std::string& log_;
};

}  // namespace

std::size_t CarryOut(FileSystem& fs, ErrorReporter& reporter, const Plan& plan,
                     RunObserver& progress, std::string& log, bool backup,
                     const std::string& backupFolder) {
    BodyRecorder body(log);
    ObserverList observers({&body, &progress});
    RunChoices choices;
    choices.backup = backup;
    choices.backupFolder = backupFolder;
    return CarryOutPlan(fs, reporter, plan, observers, choices).started;
}

void MakeFolder(const std::string& path) {
    fs::create_directories(path);
}

void WriteFile(const std::string& path, const std::string& content, std::int64_t mtime) {
    fs::create_directories(fs::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        // The check comes after the write, so a failed open or write throws instead of leaving a
        // wrong file.
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    SetMtime(path, mtime);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::int64_t MtimeOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("no such path " + path);
    return st.st_mtim.tv_sec;
}

void SetMtime(const std::string& path, std::int64_t mtime) {
    // The access and modification times both become mtime with zero nanoseconds;
    // AT_SYMLINK_NOFOLLOW sets a link's own times.
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set mtime of " + path);
}

void MakeLink(const std::string& target, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(target, path);
}

bool Exists(const std::string& path) {
    struct stat st;
    // lstat counts a dangling link as existing, where std::filesystem::exists would follow it and
    // say no.
    return ::lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> XattrsOf(const std::string& path) {
    std::map<std::string, std::string> attrs;
    std::vector<char> names(65536);
    // Names come back packed, each ending in NUL: for "user.a\0user.b\0", n is 14 and the loop
    // reads at 0, then at 7. On failure n is -1 and the map stays empty.
    const ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < n;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(65536);
        const ssize_t m = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        // An attribute whose value cannot be read into 64 KiB is left out.
        if (m >= 0) attrs[name] = std::string(value.data(), static_cast<std::size_t>(m));
    }
    return attrs;
}

}  // namespace twinmere::testing
