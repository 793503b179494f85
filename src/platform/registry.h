// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry layer: the three calls the system needs (open a key, query
// one value, close the key) behind a small interface, and ReadKeyValue on top
// of it. On Windows the real registry stands behind it; elsewhere there is
// none, and tests drive ReadKeyValue with a fake.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace twinmere::registry {

using Root = std::uint32_t;
using Handle = std::uintptr_t;

constexpr Root kLocalMachine = 0x80000002;  // HKEY_LOCAL_MACHINE
// Read control and all six key rights (query value, set value, create
// subkey, enumerate subkeys, notify, create link).
constexpr std::uint32_t kAllKeyRights = 0x2003F;

constexpr std::uint32_t kText = 1;    // REG_SZ
constexpr std::uint32_t kNumber = 4;  // REG_DWORD, least significant byte first

// What a successful query wrote into the caller's buffer.
struct ValueData {
    std::uint32_t type = 0;
    std::uint32_t size = 0;  // bytes written
};

class Registry {
public:
    virtual ~Registry() = default;
    // Opens `keyName` under `root` with `access` rights: the key's handle, or
    // nothing when the key is missing or the rights are refused.
    virtual std::optional<Handle> Open(Root root, const std::string& keyName,
                                       std::uint32_t access) = 0;
    // Reads `valueName` of an open key into `buffer`: its type and the number
    // of bytes written, or nothing when the value is missing or longer than
    // the buffer.
    virtual std::optional<ValueData> Query(Handle key, const std::string& valueName,
                                           std::span<std::uint8_t> buffer) = 0;
    // Releases a handle that Open gave.
    virtual void Close(Handle key) = 0;
};

#ifdef _WIN32
// The real registry, through the ANSI calls.
std::unique_ptr<Registry> WindowsRegistry();
#endif

// Reads one value as text: a text value as it is, a 32-bit number as
// decimal, any other type leaving `value` untouched (and still found). A
// missing key or value, an empty value or one over 1,024 bytes is not found:
// `value` is emptied and the result is false. Failures of the layer itself
// (exceptions) pass to the caller; an opened key is closed on every path.
bool ReadKeyValue(Registry& registry, Root root, const std::string& keyName,
                  const std::string& valueName, std::string& value);

}  // namespace twinmere::registry
