// SPDX-License-Identifier: GPL-3.0-or-later
// The real registry. Built on Windows only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/registry.h"

namespace twinmere::registry {

namespace {

class RealRegistry : public Registry {
public:
    std::optional<Handle> Open(Root root, const std::string& keyName,
                               std::uint32_t access) override {
        // The predefined roots are 32-bit values, sign-extended in a handle.
        const HKEY rootKey =
            reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root)));
        HKEY key = nullptr;
        if (RegOpenKeyExA(rootKey, keyName.c_str(), 0, access, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return reinterpret_cast<Handle>(key);
    }

    std::optional<ValueData> Query(Handle key, const std::string& valueName,
                                   std::span<std::uint8_t> buffer) override {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(buffer.size());
        if (RegQueryValueExA(reinterpret_cast<HKEY>(key), valueName.c_str(), nullptr, &type,
                             buffer.data(), &size) != ERROR_SUCCESS) {
            return std::nullopt;  // ERROR_MORE_DATA included: the value is too long
        }
        return ValueData{type, size};
    }

    void Close(Handle key) override { RegCloseKey(reinterpret_cast<HKEY>(key)); }
};

}  // namespace

std::unique_ptr<Registry> WindowsRegistry() {
    return std::make_unique<RealRegistry>();
}

}  // namespace twinmere::registry
