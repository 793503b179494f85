#include <gtest/gtest.h>

#include <QDir>
#include <regex>

#include "common/test_support.h"
#include "platform/log_file.h"
#include "platform/program_paths.h"

namespace twinmere {
namespace {

using testing::ReadFile;
using testing::TempDir;

TEST(LogFile, RecordsAreAppendedWithCrLfAndNothingForAnEmptyRun) {
    TempDir dir;
    const std::string path = dir / "Twinmere.log";
    FileLogSink sink(QString::fromStdString(path));
    ASSERT_TRUE(AppendRunRecord(sink, "\r\n|Delete File|   |/t/a|", "/bk").ok());
    ASSERT_TRUE(AppendRunRecord(sink, "", "/bk").ok());
    ASSERT_TRUE(AppendRunRecord(sink, "\r\n|Delete File|   |/t/b|", "/bk").ok());
    std::string text = ReadFile(path);
    std::regex record(
        "\r\n\\[[^\\]\r\n]+\\]  Deleted File's Folder: </bk>\r\n\\|Delete File\\|   "
        "\\|/t/(a|b)\\|\r\n");
    auto first = std::sregex_iterator(text.begin(), text.end(), record);
    EXPECT_EQ(std::distance(first, std::sregex_iterator()), 2) << text;
}

TEST(LogFile, UnwritableLogIsAFailureWithItsReason) {
    FileLogSink sink("/nonexistent-folder/Twinmere.log");
    Status s = AppendRunRecord(sink, "\r\nx", "/bk");
    EXPECT_EQ(s.number, ENOENT);
}

TEST(LogFile, DateAndTimeCarryTheSeconds) {
    EXPECT_TRUE(std::regex_search(LocalDateTimeText(), std::regex("\\d{1,2}:\\d{2}:\\d{2}")))
        << LocalDateTimeText();
}

TEST(ProgramPaths, DefaultBackupFolderIsInTheHomeFolder) {
    EXPECT_EQ(DefaultBackupFolder(), QDir::homePath() + "/TwinmereBkDir");
}

}  // namespace
}  // namespace twinmere
