// SPDX-License-Identifier: GPL-3.0-or-later
// twinmere-cli.exe as a user of Windows runs it: arguments in UTF-16, the
// profiles in the registry, folders on a drive, and a junction in a tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "platform/windows_test_folders.h"

namespace twinmere::windows_testing {
namespace {

using Items = std::map<std::string, std::string>;

// The program's path as Windows sees it (built on the host: a drive Z: path).
std::wstring ProgramPath() {
    std::string path = TWINMERE_CLI;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return WideName(path);
}

// One argument as CommandLineToArgvW reads it back: quoted, with a quote and
// the backslashes before it, or before the closing quote, escaped.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct Ran {
    DWORD status = 255;
    std::string out, err;
};

// Runs twinmere-cli.exe with the arguments, its output and errors caught in
// files (no console: what a scheduled task sees).
Ran Cli(const TempFolder& dir, const std::vector<std::string>& arguments) {
    std::wstring line = Quoted(ProgramPath());
    for (const std::string& a : arguments)
        line += L" " + Quoted(WideName(a));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string outPath = dir / "cli.out", errPath = dir / "cli.err";
    HANDLE out = CreateFileW(LongPath(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(LongPath(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = INVALID_HANDLE_VALUE;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION process{};
    Ran ran;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &ran.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    ran.out = ReadFile(outPath);
    ran.err = ReadFile(errPath);
    DeleteFileW(LongPath(outPath).c_str());
    DeleteFileW(LongPath(errPath).c_str());
    return ran;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The contents of every file below root, counted.
std::multiset<std::string> Contents(const std::string& root) {
    std::multiset<std::string> out;
    for (const auto& [path, what] : TreeOf(root))
        if (what != "folder") out.insert(what);
    return out;
}

// A Backup planned, run and undone by the program on a drive, with a name
// outside the ANSI code page in the tree and in the folders' own names: the
// plan names every entry, the run makes the target the source's image and
// saves what it deletes or overwrites, the next plan is empty, and undo gives
// the target back as it was.
TEST(CliWindowsTest, ABackupIsPlannedRunAndUndone) {
    TempFolder dir;
    const std::string source = dir / "源 source", target = dir / "target Ω";
    const std::string backups = dir / "backups", log = dir / "Twinmere.log";
    MakeFolder(source);
    MakeFolder(target);
    MakeFolder(source + "\\new folder");
    WriteFile(source + "\\new folder\\inside.txt", "inside");
    WriteFile(source + "\\снег ☃.txt", "snow");
    WriteFile(source + "\\changed.txt", "newer", kSteps + 20000000);
    WriteFile(target + "\\changed.txt", "older");
    WriteFile(target + "\\extra.txt", "extra");
    const Items before = TreeOf(target);
    const std::vector<std::string> pair = {"--pair", source, target, "0000"};

    std::vector<std::string> plan = {"plan"};
    plan.insert(plan.end(), pair.begin(), pair.end());
    const Ran planned = Cli(dir, plan);
    EXPECT_EQ(planned.status, 0u) << planned.err;
    const std::vector<std::string> entries = Lines(planned.out);
    EXPECT_EQ(entries.size(), 4u) << planned.out;
    for (const char* name : {"new folder", "снег ☃.txt", "changed.txt", "extra.txt"})
        EXPECT_NE(planned.out.find(name), std::string::npos) << name << " in " << planned.out;

    std::vector<std::string> run = {"run", "--backup-dir", backups, "--log", log};
    run.insert(run.end(), pair.begin(), pair.end());
    const Ran ran = Cli(dir, run);
    EXPECT_EQ(ran.status, 0u) << ran.err;
    EXPECT_EQ(Lines(ran.out), std::vector<std::string>{"Backup Finished!"});
    EXPECT_EQ(TreeOf(target), TreeOf(source));
    EXPECT_EQ(Contents(backups), (std::multiset<std::string>{"extra", "older"}));
    const Ran again = Cli(dir, plan);
    EXPECT_EQ(again.status, 0u) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_NE(ReadFile(log).find(source), std::string::npos) << "the record names the source";

    const Ran undone = Cli(dir, {"undo", "--log", log});
    EXPECT_EQ(undone.status, 0u) << undone.err;
    EXPECT_EQ(Lines(undone.out), std::vector<std::string>{"Undo Finished!"});
    EXPECT_EQ(TreeOf(target), before);
}

// A junction inside the source (under Wine, a link of the host's) is never
// followed: what it leads to is neither copied nor touched, the program says
// which link it left and ends with a failure; the rest is carried out.
TEST(CliWindowsTest, AJunctionInsideTheTreeIsRefusedByName) {
    TempFolder made;
    const std::string base = TreeWithAFolderLink(made);
    if (base.empty()) GTEST_SKIP() << "no folder link can be made here";
    TempFolder dir;
    const std::string tree = base + "\\tree", target = dir / "target";
    MakeFolder(target);
    const Ran ran = Cli(dir, {"run", "--keep-going", "--no-backup", "--log", dir / "Twinmere.log",
                              "--pair", tree, target, "0000"});
    EXPECT_EQ(ran.status, 1u);
    EXPECT_NE(ran.err.find(tree + "\\link"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("Unknown error"), std::string::npos) << ran.err;
    EXPECT_EQ(TreeOf(target), Items{});
    EXPECT_EQ(TreeOf(base + "\\elsewhere"), (Items{{"secret.txt", "not the tree's"}}));
}

// Excludes as a Windows user writes them: "\\" between names, letters in
// any case. What they match is neither copied nor deleted.
TEST(CliWindowsTest, ExcludesTakeBackslashesAndAnyCase) {
    TempFolder dir;
    const std::string source = dir / "s", target = dir / "t";
    for (const std::string& folder : {source, source + "\\Photos", source + "\\Photos\\raw",
                                      source + "\\cache", target, target + "\\Cache"})
        MakeFolder(folder);
    WriteFile(source + "\\a.txt", "a");
    WriteFile(source + "\\b.TMP", "b");
    WriteFile(source + "\\Photos\\j.jpg", "j");
    WriteFile(source + "\\Photos\\raw\\r.nef", "r");
    WriteFile(source + "\\cache\\c", "c");
    WriteFile(target + "\\Cache\\mine", "mine");
    WriteFile(target + "\\old.tmp", "old");
    const Ran ran = Cli(
        dir, {"run", "--no-backup", "--log", dir / "Twinmere.log", "--exclude", "*.tmp",
              "--exclude", "/CACHE", "--exclude", "photos\\RAW", "--pair", source, target, "0000"});
    EXPECT_EQ(ran.status, 0u) << ran.err;
    EXPECT_EQ(TreeOf(target), (Items{{"a.txt", "a"},
                                     {"Cache", "folder"},
                                     {"Cache\\mine", "mine"},
                                     {"old.tmp", "old"},
                                     {"Photos", "folder"},
                                     {"Photos\\j.jpg", "j"}}));
}

// The profiles the windows keep in the registry are the program's: listed,
// and planned by their number.
TEST(CliWindowsTest, StoredProfilesComeFromTheRegistry) {
    TempFolder dir;
    const std::string source = dir / "s", target = dir / "t";
    MakeFolder(source);
    MakeFolder(target);
    WriteFile(source + "\\a.txt", "a");
    SettingsStore store;
    const std::vector<std::string> kept = LoadProfileLines(store);
    ASSERT_TRUE(WriteProfileLines(
        store, {"|" + source + "| => |" + target + "|" + std::string(50, ' ') + "|0000|"}));

    const Ran listed = Cli(dir, {"list"});
    EXPECT_EQ(listed.status, 0u) << listed.err;
    const std::vector<std::string> lines = Lines(listed.out);
    ASSERT_EQ(lines.size(), 1u) << listed.out;
    EXPECT_EQ(lines[0].rfind("1  Backup", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(source), std::string::npos) << lines[0];
    const Ran planned = Cli(dir, {"plan", "1"});
    EXPECT_EQ(planned.status, 0u) << planned.err;
    EXPECT_NE(planned.out.find(source + "\\a.txt"), std::string::npos) << planned.out;

    EXPECT_TRUE(WriteProfileLines(store, kept));
}

}  // namespace
}  // namespace twinmere::windows_testing
