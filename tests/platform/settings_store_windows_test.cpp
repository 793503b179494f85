// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on Windows' registry, read back with the system's own
// calls: the key and layout QSettings uses, values QSettings wrote read as it
// reads them, and the profile list and backup folder kept there.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/settings_store.h"
#include "platform/windows_paths.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace twinmere {
namespace {

using windows::WideName;

// A store of its own per test, removed with everything in it afterwards.
class WindowsSettingsTest : public ::testing::Test {
protected:
    const std::string application = "TwinmereTest" + std::to_string(GetCurrentProcessId());
    const std::wstring key = L"Software\\" + WideName(application) + L"\\" + WideName(application);
    SettingsStore store{application};

    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + WideName(application)).c_str());
    }

    // A value written straight into the registry, as QSettings or a hand
    // edit would leave it.
    void Put(const std::wstring& section, const std::wstring& name, DWORD type,
             const std::wstring& text) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key + L"\\" + section).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
    }
    std::wstring Stored(const std::wstring& section, const std::wstring& name) {
        wchar_t text[512] = {};
        DWORD size = sizeof text;
        if (RegGetValueW(HKEY_CURRENT_USER, (key + L"\\" + section).c_str(), name.c_str(),
                         RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
            return L"<none>";
        return text;
    }
};

TEST_F(WindowsSettingsTest, KeepsProfilesWhereTheWindowsKeepThem) {
    EXPECT_TRUE(store.Readable());
    EXPECT_TRUE(LoadProfileLines(store).empty());
    EXPECT_EQ(LoadBackupFolder(store), "C:\\TwinmereBkDir");
    const std::vector<std::string> lines = {
        "|C:\\a| => |D:\\b|" + std::string(50, ' ') + "|0000|",
        "|C:\\caf\xc3\xa9| => |E:\\\xe6\x96\x87|" + std::string(50, ' ') + "|1101|"};
    ASSERT_TRUE(WriteProfileLines(store, lines));
    EXPECT_EQ(LoadProfileLines(store), lines);
    EXPECT_EQ(Stored(L"Folders", L"str1"), WideName(lines[1]));
    ASSERT_TRUE(SaveBackupFolder(store, "D:\\saved"));
    EXPECT_EQ(Stored(L"bkdir", L"bkdir"), L"D:\\saved");
    EXPECT_EQ(LoadBackupFolder(store), "D:\\saved");
    EXPECT_EQ(store.Sections(), (std::vector<std::string>{"Folders", "bkdir"}));
    EXPECT_EQ(store.Location(),
              "\\HKEY_CURRENT_USER\\Software\\" + application + "\\" + application);

    // A shorter list leaves no key of the longer one behind; none leaves no section.
    ASSERT_TRUE(WriteProfileLines(store, {lines[0]}));
    EXPECT_EQ(store.GetAll("Folders"),
              (std::vector<std::pair<std::string, std::string>>{{"str0", lines[0]}}));
    ASSERT_TRUE(WriteProfileLines(store, {}));
    EXPECT_EQ(store.Sections(), std::vector<std::string>{"bkdir"});
    EXPECT_TRUE(store.DeleteSection("bkdir"));
    EXPECT_FALSE(store.DeleteSection("bkdir"));
}

// QSettings marks a text that starts with '@' by a second one, and names
// values of other kinds with "@..." forms: read and written the same way.
TEST_F(WindowsSettingsTest, ReadsValuesAsQSettingsWroteThem) {
    ASSERT_TRUE(store.Save("s", "at", "@work"));
    EXPECT_EQ(Stored(L"s", L"at"), L"@@work");
    EXPECT_EQ(store.Get("s", "at"), "@work");
    Put(L"s", L"invalid", REG_SZ, L"@Invalid()");
    EXPECT_EQ(store.Get("s", "invalid", "fallback"), "fallback");
    Put(L"s", L"list", REG_MULTI_SZ, std::wstring(L"a\0b\0", 4));
    EXPECT_EQ(store.Get("s", "list"), "a, b");
    HKEY k = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, (key + L"\\s").c_str(), 0, KEY_WRITE, &k);
    const DWORD number = 42;
    RegSetValueExW(k, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(k);
    EXPECT_EQ(store.Get("s", "number"), "42");
    EXPECT_EQ(store.Get("s", "missing", "x"), "x");
    EXPECT_EQ(store.Get("no section", "k", "y"), "y");

    // Profile keys read by their number, whatever else the section holds.
    Put(L"Folders", L"str10", REG_SZ, L"ten");
    Put(L"Folders", L"str9", REG_SZ, L"nine");
    Put(L"Folders", L"other", REG_SZ, L"skipped");
    EXPECT_EQ(LoadProfileLines(store), (std::vector<std::string>{"nine", "ten"}));
}

}  // namespace
}  // namespace twinmere
