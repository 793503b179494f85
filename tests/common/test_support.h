#pragma once
// Shared pieces of the tests: a reporter that collects, a fresh temporary
// folder per test, and small helpers that lay out real trees.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/execute.h"
#include "support/error_reporter.h"

namespace twinmere::testing {

class CollectingReporter : public ErrorReporter {
public:
    void Report(const ErrorReport& report) override { reports.push_back(report); }
    std::vector<ErrorReport> reports;
};

// What a run showed: the entries, the last done count and how often it yielded.
class RecordingProgress : public RunProgress {
public:
    void ShowEntry(const std::string& text) override { shown.push_back(text); }
    void ShowDone(std::size_t d) override { done = d; }
    void Yield() override { ++yields; }
    std::vector<std::string> shown;
    std::size_t done = 0;
    int yields = 0;
};

// The profile line of a folder pair with an option code, as the windows store it.
std::string PairLine(const std::string& source, const std::string& target, const std::string& code);

// A fresh temporary folder, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Writes a file (creating parent folders) with the given content and mtime.
void WriteFile(const std::string& path, const std::string& content,
               std::int64_t mtime = 1000000000);
void MakeFolder(const std::string& path);
std::string ReadFile(const std::string& path);
std::int64_t MtimeOf(const std::string& path);  // whole seconds, link itself for links
void SetMtime(const std::string& path, std::int64_t mtime);
void MakeLink(const std::string& target, const std::string& path);
bool Exists(const std::string& path);

}  // namespace twinmere::testing
