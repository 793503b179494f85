// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `twinmere-cli plan` prints: the entries as text lines, NUL-ended
// lines or JSON Lines, and the figures after them.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/entry_sizes.h"
#include "model/plan.h"

namespace twinmere {

enum class PlanFormat { Lines, NulEnded, Json };

// A JSON string (quotes included) holding text. Valid UTF-8 stays as it is;
// each byte that is not part of valid UTF-8 becomes "\udcXX" (XX its value,
// 80 to ff), as Python's "surrogateescape" reads such bytes, so
// os.fsencode(value) gives the raw name back.
std::string JsonString(std::string_view text);

// "2001-09-09T01:46:40Z": whole seconds since the epoch as UTC.
std::string IsoTime(std::int64_t seconds);

// {"kind":"New File","source":"/s/a","destination":"/t/","size":3,
//  "mtime":"2001-09-09T01:46:40Z"}; a deletion's destination is null, and so
// is the time of a folder.
std::string EntryObject(const PlanEntry& entry, const EntrySize& size);

// Writes text in large pieces: a plan of a million entries is one long text.
class BufferedOut {
public:
    explicit BufferedOut(std::ostream& out) : out_(out) {}
    ~BufferedOut() { Flush(); }
    void Add(std::string_view text, char end) {
        buffer_.append(text);
        buffer_.push_back(end);
        if (buffer_.size() > (std::size_t{1} << 20)) Flush();
    }
    void Flush() {
        out_ << buffer_ << std::flush;
        buffer_.clear();
    }

private:
    std::ostream& out_;
    std::string buffer_;
};

}  // namespace twinmere
