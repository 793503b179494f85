// SPDX-License-Identifier: GPL-3.0-or-later
#include "reliability/reliability_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/posix_file_system.h"

namespace fs = std::filesystem;

namespace twinmere::reliability {

namespace {

// The whole content of a file, read in one go (the trees here hold large files).
std::string Content(const std::string& path) {
    std::string content;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    struct stat st;
    // When fstat fails the buffer stays empty and the loop reads nothing, so the result is empty.
    // A file that shrank after fstat is cut to the bytes actually read by the resize below.
    if (::fstat(fd, &st) == 0) content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (ssize_t n; done < content.size() &&
                    (n = ::read(fd, content.data() + done, content.size() - done)) > 0;)
        done += static_cast<std::size_t>(n);
    content.resize(done);
    ::close(fd);
    return content;
}

}  // namespace

Tree Snapshot(const std::string& root) {
    Tree tree;
    std::error_code ec;
    // symlink_status does not follow links, so a root that is itself a link to a folder gives an
    // empty tree. The error_code form keeps a missing root from throwing.
    if (!fs::is_directory(fs::symlink_status(root, ec))) return tree;
    // The iterator does not descend into linked folders, so each link is recorded once by its
    // target text and never walked through.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const fs::path& p = it->path();
        // Keys are relative to root: with root "/r", the path "/r/a/b" becomes "a/b".
        const std::string rel = p.lexically_relative(root).string();
        if (it->is_symlink())
            tree[rel] = "<link>" + fs::read_symlink(p).string();
        else if (it->is_directory())
            tree[rel] = "<folder>";
        else if (!it->is_regular_file())
            tree[rel] = "<special>";  // a pipe is never opened: that would wait for a writer
        else
            tree[rel] = Content(p.string());
    }
    return tree;
}

Tree Subtree(const Tree& tree, const std::string& rel) {
    Tree out;
    // The map is sorted, so lower_bound starts at rel itself. Keys such as "a-b" sort between "a"
    // and "a/x" because '-' comes before '/', so they are skipped rather than ending the loop.
    // With rel "a" and keys a, a-b, a/x, b the result is {"" , "x"}, and the loop stops at "b",
    // the first key without the prefix.
    for (auto it = tree.lower_bound(rel); it != tree.end(); ++it) {
        const std::string& key = it->first;
        if (key == rel)
            out[""] = it->second;
        else if (key.size() > rel.size() && key.starts_with(rel) && key[rel.size()] == '/')
            out[key.substr(rel.size() + 1)] = it->second;
        else if (!key.starts_with(rel))
            break;
    }
    return out;
}

Tree Without(Tree tree, const std::string& rel) {
    for (auto it = tree.begin(); it != tree.end();) {
        const std::string& key = it->first;
        // A key is below rel only at a '/' boundary, so removing "a" also removes "a/x" but keeps
        // "ab" and "a-b".
        bool below = key == rel ||
                     (key.starts_with(rel) && key.size() > rel.size() && key[rel.size()] == '/');
        it = below ? tree.erase(it) : std::next(it);
    }
    return tree;
}

std::vector<std::string> Temporaries(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    // A missing root gives an empty list. The error_code form keeps the status check from
    // throwing.
    if (!fs::exists(fs::symlink_status(root, ec))) return found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
        if (IsTemporaryName(it->path().filename().string())) found.push_back(it->path().string());
    return found;
}

namespace {

// Counts the chunks of file content copied by the base class and ends the process with status 77
// at the chosen one. _exit skips destructors and atexit handlers, so temporaries and half-written
// files stay as an abrupt kill would leave them.
class DyingFileSystem : public PosixFileSystem {
public:
    explicit DyingFileSystem(int dieAt) : dieAt_(dieAt) { UseNamedTemporaries(); }

protected:
    ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading) override {
        ssize_t n = PosixFileSystem::CopyChunk(in, out, most, reading);
        // Only chunks that moved bytes count, and the count starts at 1. With dieAt 3 the process
        // ends right after the third non-empty chunk, and a dieAt of 0 or less is never reached.
        if (n > 0 && ++chunks_ == dieAt_) ::_exit(77);
        return n;
    }

private:
    int dieAt_;
    int chunks_ = 0;
};

}  // namespace

bool DieMidCopy(const std::string& workFolder, int dieAt,
                const std::function<void(PosixFileSystem&)>& work) {
    pid_t pid = ::fork();
    // In the child, a work function that finishes before chunk dieAt falls through to _exit(0),
    // which DieMidCopy reports as false.
    if (pid == 0) {
        DyingFileSystem fs(dieAt);
        fs.SetWorkFolder(workFolder);
        work(fs);
        ::_exit(0);
    }
    int raw = 0;
    // True only for exit status 77. A failed fork (pid -1), a normal finish or an end by signal
    // all give false.
    return pid > 0 && ::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw) && WEXITSTATUS(raw) == 77;
}

Spawned Spawn(const std::vector<std::string>& argv, const std::string& dir, long maxFiles) {
    // execv takes non-const char*, so argv is copied into strings whose buffers the pointers in
    // raw refer to. args must outlive raw, and both are built before the fork.
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    Spawned child;
    child.pid = ::fork();
    if (child.pid == 0) {
        // O_TRUNC empties the output files of any earlier program spawned with the same dir.
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 126 marks a failed setup of outputs or limits, apart from 127 for a failed execv.
        // execv does no PATH search, so argv[0] must be a path.
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
        if (maxFiles > 0) {
            const rlimit limit{static_cast<rlim_t>(maxFiles), static_cast<rlim_t>(maxFiles)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
        }
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    // The parent returns at once without waiting. pid is -1 when fork failed.
    return child;
}

int WaitFor(const Spawned& child) {
    int raw = 0;
    // -1000 lies outside both exit statuses (0 to 255) and the negative signal numbers, so a
    // failed wait cannot be mistaken for either.
    if (child.pid <= 0 || ::waitpid(child.pid, &raw, 0) != child.pid) return -1000;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

bool HasEnded(const Spawned& child) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so WaitFor can still collect its status. With WNOHANG a
    // running child leaves si_pid at 0. A waitid error, such as no such child, also counts as
    // ended.
    return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
}

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    // strtol is not checked for trailing text, so "12x" gives 12 and "abc" gives 0. Only an unset
    // or empty variable uses the fallback.
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

std::vector<std::string> EntryLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Lines split only at CRLF, and a lone LF stays inside a line. For "a\r\n|Backup|x\r\nb" the
    // result is {"a", "b"}. The empty piece after a final CRLF is dropped.
    while (from <= log.size()) {
        std::size_t cut = log.find("\r\n", from);
        std::string line = log.substr(from, cut == std::string::npos ? cut : cut - from);
        if (!line.empty() && !line.starts_with("|Backup|")) lines.push_back(line);
        if (cut == std::string::npos) break;
        from = cut + 2;
    }
    return lines;
}

void RecordOutcome(std::string_view group, std::string_view what, long tried, long held) {
    const char* path = std::getenv("TWINMERE_RELIABILITY_SUMMARY");
    if (!path || !*path) return;
    // The file is opened anew in append mode on each call, so lines from every test accumulate in
    // it. A failed open or write is not reported.
    std::ofstream out(path, std::ios::app);
    out << group << '\t' << what << '\t' << tried << '\t' << held << '\n';
}

}  // namespace twinmere::reliability
