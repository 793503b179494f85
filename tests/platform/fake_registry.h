// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A registry in memory for the tests: keys under the local machine holding
// typed values, with a record of what was opened and whether every opened
// key was closed again.

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace twinmere::testing {

class FakeRegistry : public registry::Registry {
public:
    struct Value {
        std::uint32_t type = registry::kText;
        std::vector<std::uint8_t> bytes;
    };
    // Text stored the way the registry keeps it, with its NUL.
    static Value Text(const std::string& text) {
        Value v{registry::kText, {text.begin(), text.end()}};
        v.bytes.push_back(0);
        return v;
    }
    static Value Number(std::uint32_t n) {
        return Value{
            registry::kNumber,
            {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}};
    }

    void Set(const std::string& key, const std::string& name, Value value) {
        keys_[key][name] = std::move(value);
    }
    // Querying this value fails inside the layer (as a broken registry would).
    void FailOn(const std::string& name) { failing_ = name; }

    std::optional<registry::Handle> Open(registry::Root root, const std::string& keyName,
                                         std::uint32_t access) override {
        opened.push_back(keyName);
        rights.push_back(access);
        if (root != registry::kLocalMachine || !keys_.count(keyName)) return std::nullopt;
        handles_[++last_] = keyName;
        return last_;
    }
    std::optional<registry::ValueData> Query(registry::Handle key, const std::string& valueName,
                                             std::span<std::uint8_t> buffer) override {
        if (valueName == failing_) throw std::runtime_error("registry broken");
        const auto& values = keys_.at(handles_.at(key));
        const auto found = values.find(valueName);
        if (found == values.end() || found->second.bytes.size() > buffer.size()) {
            return std::nullopt;
        }
        const Value& v = found->second;
        std::copy(v.bytes.begin(), v.bytes.end(), buffer.begin());
        return registry::ValueData{v.type, static_cast<std::uint32_t>(v.bytes.size())};
    }
    void Close(registry::Handle key) override { handles_.erase(key); }

    bool AllClosed() const { return handles_.empty(); }

    std::vector<std::string> opened;    // key names in the order asked for
    std::vector<std::uint32_t> rights;  // the access asked with each

private:
    std::map<std::string, std::map<std::string, Value>> keys_;
    std::map<registry::Handle, std::string> handles_;
    registry::Handle last_ = 0;
    std::string failing_;
};

}  // namespace twinmere::testing
