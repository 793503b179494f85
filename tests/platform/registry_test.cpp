// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "platform/fake_registry.h"

namespace twinmere::registry {
namespace {

using testing::FakeRegistry;

// Key path under which each case stores its value; the same string is passed to the read, so any
// mismatch would turn every case into not-found.
constexpr const char* kKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

// One parameterised case: the raw value put into the fake registry, whether the read should report
// it found, and the text the caller's string should hold afterwards.
struct ValueCase {
    const char* name;
    FakeRegistry::Value stored;
    bool found;
    std::string value;  // what the caller's "before" becomes
};

// Builds a stored value of any type from raw bytes, so a case controls exactly which bytes are
// stored, including how many NULs end them.
FakeRegistry::Value Bytes(std::uint32_t type, const std::string& bytes) {
    return FakeRegistry::Value{type, {bytes.begin(), bytes.end()}};
}

class GetKeyValueCases : public ::testing::TestWithParam<ValueCase> {};

// Each case stores a PATH value and reads it into a string preset to "before". It then checks the
// result and the text, that every opened key was closed, and that exactly one open asked for the
// rights 0x2003F.
TEST_P(GetKeyValueCases, ReadsTheValueAndClosesTheKey) {
    const ValueCase& c = GetParam();
    FakeRegistry reg;
    reg.Set(kKey, "PATH", c.stored);
    std::string value = "before";
    EXPECT_EQ(ReadKeyValue(reg, kLocalMachine, kKey, "PATH", value), c.found);
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(reg.AllClosed());
    ASSERT_EQ(reg.rights.size(), 1u);
    EXPECT_EQ(reg.rights[0], 0x2003Fu);
}

// At most one trailing NUL is dropped from text: "ab\0\0" comes back as "ab\0". Numbers become
// decimal text, e.g. 0x12345678 gives "305419896" and 0xFFFFFFFF gives "4294967295". An empty
// value and one of 1025 bytes are not found and empty the string, while 1024 bytes still fit. A
// value of type 3 counts as found but leaves "before" as it was.
INSTANTIATE_TEST_SUITE_P(
    Values, GetKeyValueCases,
    ::testing::Values(
        ValueCase{"TextDropsItsNul", FakeRegistry::Text("C:\\x\\msinfo32.exe"), true,
                  "C:\\x\\msinfo32.exe"},
        ValueCase{"TextWithoutNul", Bytes(kText, "abc"), true, "abc"},
        ValueCase{"OnlyOneNulDropped", Bytes(kText, std::string("ab\0\0", 4)), true,
                  std::string("ab\0", 3)},
        ValueCase{"Number", FakeRegistry::Number(0x12345678), true, "305419896"},
        ValueCase{"NumberWithZeroTopByte", FakeRegistry::Number(1024), true, "1024"},
        ValueCase{"LargestNumber", FakeRegistry::Number(0xFFFFFFFF), true, "4294967295"},
        ValueCase{"Zero", FakeRegistry::Number(0), true, "0"},
        ValueCase{"EmptyIsNotFound", Bytes(kText, ""), false, ""},
        ValueCase{"FullBuffer", Bytes(kText, std::string(1024, 'x')), true, std::string(1024, 'x')},
        ValueCase{"OverTheBufferIsNotFound", Bytes(kText, std::string(1025, 'x')), false, ""},
        ValueCase{"OtherTypeLeavesValue", Bytes(3, "\x01\x02"), true, "before"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// A missing value name and a missing key both return false and clear the caller's string rather
// than keeping "before"; the key opened in the first call must be closed as well.
TEST(ReadKeyValue, MissingValueOrKeyEmptiesTheValue) {
    FakeRegistry reg;
    reg.Set(kKey, "OTHER", FakeRegistry::Text("x"));
    std::string value = "before";
    EXPECT_FALSE(ReadKeyValue(reg, kLocalMachine, kKey, "PATH", value));
    EXPECT_EQ(value, "");
    value = "before";
    EXPECT_FALSE(ReadKeyValue(reg, kLocalMachine, "SOFTWARE\\Nowhere", "PATH", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(reg.AllClosed());
}

// FailOn makes the fake throw when PATH is read; the exception reaches the caller unchanged, and
// AllClosed shows the opened key was still released.
TEST(ReadKeyValue, LayerFailurePassesToTheCallerWithTheKeyClosed) {
    FakeRegistry reg;
    reg.Set(kKey, "PATH", FakeRegistry::Text("x"));
    reg.FailOn("PATH");
    std::string value;
    EXPECT_THROW(ReadKeyValue(reg, kLocalMachine, kKey, "PATH", value), std::runtime_error);
    EXPECT_TRUE(reg.AllClosed());
}

}  // namespace
}  // namespace twinmere::registry
