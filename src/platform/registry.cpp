// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"

#include <array>

namespace twinmere::registry {

namespace {

constexpr std::size_t kBufferSize = 1024;

// Closes the key however ReadKeyValue leaves, a failure of the layer included.
class OpenKey {
public:
    // The key is closed once in the destructor; copying is deleted, so Close is never called twice
    // for one Open.
    OpenKey(Registry& registry, Handle key) : registry_(registry), key_(key) {}
    ~OpenKey() { registry_.Close(key_); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

private:
    Registry& registry_;
    Handle key_;
};

}  // namespace

bool ReadKeyValue(Registry& registry, Root root, const std::string& keyName,
                  const std::string& valueName, std::string& value) {
    const std::optional<Handle> key = registry.Open(root, keyName, kAllKeyRights);
    if (!key) {
        value.clear();
        return false;
    }
    OpenKey closer(registry, *key);

    std::array<std::uint8_t, kBufferSize> buffer{};
    const std::optional<ValueData> data = registry.Query(*key, valueName, buffer);
    // Query gives nothing for values longer than the buffer; the size check also keeps n-1 below
    // in range.
    if (!data || data->size == 0 || data->size > kBufferSize) {
        value.clear();
        return false;
    }
    std::size_t n = data->size;
    // One trailing zero is dropped for any type. For a number stored as 05 01 00 00, n becomes 3,
    // and the loop still gives 261 because the dropped high byte is zero.
    if (buffer[n - 1] == 0) --n;  // the text's terminating NUL

    if (data->type == kText) {
        value.assign(reinterpret_cast<const char*>(buffer.data()), n);
    } else if (data->type == kNumber) {
        std::uint32_t number = 0;
        // Byte i is shifted by 8·i, least significant first, and at most four bytes are used.
        for (std::size_t i = 0; i < n && i < 4; ++i)
            number |= std::uint32_t{buffer[i]} << (8 * i);
        value = std::to_string(number);
    }
    return true;
}

}  // namespace twinmere::registry
