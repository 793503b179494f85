// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/run_journal.h"

#include <charconv>

#include "model/path_names.h"

namespace twinmere {

// Backslash, tab, newline and carriage return become two-character escapes, so a field never holds
// the tab that separates fields or the newline that ends a line. For example, "a<tab>b" is written
// as a, backslash, t, b.
std::string EscapeField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses EscapeField. A backslash takes the next character: t, n and r map to their control
// characters, and any other character (such as a second backslash) maps to itself. A backslash at
// the very end is kept as it stands.
std::string UnescapeField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::string JoinFields(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        line += EscapeField(fields[i]);
    }
    return line;
}

// Splits on every tab, with i running one past the end so the last field is pushed too. An empty
// line gives one empty field, and "a<tab>" gives "a" and "". ReadJournal relies on field 0 always
// existing.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
            fields.push_back(UnescapeField(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    return fields;
}

namespace {

// The return after the switch covers values outside the enum.
const char* KindCode(ItemState::Kind kind) {
    switch (kind) {
        case ItemState::Kind::None:
            return "none";
        case ItemState::Kind::Folder:
            return "folder";
        case ItemState::Kind::File:
            return "file";
        case ItemState::Kind::Link:
            return "link";
        case ItemState::Kind::Other:
            return "other";
    }
    return "other";
}

// Tries each kind in turn. An unknown code gives none, which makes the whole state malformed.
std::optional<ItemState::Kind> KindFromCode(std::string_view code) {
    for (ItemState::Kind k : {ItemState::Kind::None, ItemState::Kind::Folder, ItemState::Kind::File,
                              ItemState::Kind::Link, ItemState::Kind::Other})
        if (code == KindCode(k)) return k;
    return std::nullopt;
}

// Accepts only text that is wholly a decimal integer. Empty text, "12x" or " 12" give none.
std::optional<std::int64_t> Number(const std::string& text) {
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Kind, size, seconds and nanoseconds, in the order StateFrom reads them back.
std::vector<std::string> StateFields(const ItemState& s) {
    return {KindCode(s.kind), std::to_string(s.size), std::to_string(s.mtime),
            std::to_string(s.mtimeNanos)};
}

// Reads the four state fields from `at`; none when they are malformed.
std::optional<ItemState> StateFrom(const std::vector<std::string>& f, std::size_t at) {
    // Needs the fields at through at+3. For example, a before line holds them at 3 to 6, after the
    // record name, the entry number and the path.
    if (f.size() < at + 4) return std::nullopt;
    std::optional<ItemState::Kind> kind = KindFromCode(f[at]);
    std::optional<std::int64_t> size = Number(f[at + 1]), mtime = Number(f[at + 2]),
                                nanos = Number(f[at + 3]);
    if (!kind || !size || !mtime || !nanos) return std::nullopt;
    return ItemState{*kind, *size, *mtime, *nanos};
}

// The caller checks that the line reaches at+2. The values are cast back to the 32-bit fields they
// were written from.
std::optional<Attributes> AttributesFrom(const std::vector<std::string>& f, std::size_t at) {
    std::optional<std::int64_t> mode = Number(f[at]), uid = Number(f[at + 1]),
                                gid = Number(f[at + 2]);
    if (!mode || !uid || !gid) return std::nullopt;
    return Attributes{static_cast<std::uint32_t>(*mode), static_cast<std::uint32_t>(*uid),
                      static_cast<std::uint32_t>(*gid)};
}

// Writes two lowercase digits per byte, high nibble first, so byte 0x4f gives "4f".
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
        (out += digits[c >> 4]) += digits[c & 15];
    return out;
}

// Only lowercase digits are accepted, as Hex writes them. An odd length or any other character
// gives none.
std::optional<std::string> FromHex(std::string_view hex) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

// Extended attributes as one field: the kinds kept, then each name and
// value in hex ("3 757365722e61=78 ..."), since both may hold any byte.
std::string ExtendedField(const ExtendedAttributes& x) {
    std::string field = std::to_string(x.kinds);
    for (const auto& [name, value] : x.items)
        ((field += ' ') += Hex(name) + '=') += Hex(value);
    return field;
}

std::optional<ExtendedAttributes> ExtendedFrom(std::string_view field) {
    ExtendedAttributes x;
    // With no space, at is npos: the whole field is the kinds number, and no items follow.
    std::size_t at = field.find(' ');
    std::optional<std::int64_t> kinds = Number(std::string(field.substr(0, at)));
    if (!kinds) return std::nullopt;
    x.kinds = static_cast<unsigned>(*kinds);
    while (at != std::string_view::npos) {
        const std::size_t next = field.find(' ', at + 1);
        // With next at npos, the substring runs to the end. A doubled or trailing space yields an
        // empty item with no '=', which fails the whole field. For example, "3 61=62" gives kinds
        // 3 and one item named "a" with value "b".
        const std::string_view item = field.substr(at + 1, next - at - 1);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::optional<std::string> name = FromHex(item.substr(0, eq)),
                                   value = FromHex(item.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        x.items.emplace_back(std::move(*name), std::move(*value));
        at = next;
    }
    return x;
}

// Reverses KindName by trying each of the kKindCount kinds.
std::optional<ActionKind> KindNamed(std::string_view name) {
    for (std::size_t k = 0; k < kKindCount; ++k)
        if (KindName(static_cast<ActionKind>(k)) == name) return static_cast<ActionKind>(k);
    return std::nullopt;
}

}  // namespace

// Later records attach to an entry through byNumber. A record of unknown kind, with too few fields
// or with unreadable numbers is skipped. None is returned only when the journal mark is missing,
// or when another line comes before it.
std::optional<Journal> ReadJournal(const std::string& text) {
    Journal j;
    std::map<std::size_t, std::size_t> byNumber;  // entry number -> index in j.entries
    bool known = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line cut short by a kill: not a fact
        const std::vector<std::string> f =
            SplitFields(std::string_view(text).substr(start, end - start));
        start = end + 1;
        // Indexing is in range because SplitFields always returns at least one field.
        const std::string& what = f[0];
        if (what == "twinmere-journal") {
            known = true;
            continue;
        }
        // Any record before the mark means the text is no journal.
        if (!known) return std::nullopt;
        // The pointer is used at once, before any entry is appended, so growth of j.entries cannot
        // move it.
        auto entryAt = [&](const std::string& n) -> JournalEntry* {
            std::optional<std::int64_t> number = Number(n);
            if (!number) return nullptr;
            auto it = byNumber.find(static_cast<std::size_t>(*number));
            return it == byNumber.end() ? nullptr : &j.entries[it->second];
        };
        if (what == "header" && f.size() >= 2) {
            j.header = f[1];
        } else if (what == "backup-folder" && f.size() >= 2) {
            j.backupFolder = f[1];
        } else if (what == "root" && f.size() >= 2) {
            j.roots.push_back(f[1]);
        } else if (what == "entry" && f.size() >= 5) {
            std::optional<std::int64_t> number = Number(f[1]);
            std::optional<ActionKind> kind = KindNamed(f[2]);
            if (!number || !kind) continue;
            JournalEntry e;
            e.number = static_cast<std::size_t>(*number);
            e.entry = PlanEntry{*kind, f[3], f[4], true};
            // An entry number seen twice maps to the later entry from here on; the earlier one
            // stays in the list.
            byNumber[e.number] = j.entries.size();
            j.entries.push_back(std::move(e));
        } else if (what == "before" && f.size() >= 7) {
            JournalEntry* e = entryAt(f[1]);
            std::optional<ItemState> state = StateFrom(f, 3);
            if (e && state) e->before = *state;
            // Attributes and extended attributes are read only when the state itself read well and
            // the line carries the extra fields. An unreadable extended field leaves
            // beforeExtended empty.
            if (e && state && f.size() >= 10) e->beforeAttributes = AttributesFrom(f, 7);
            if (e && state && f.size() >= 11) e->beforeExtended = ExtendedFrom(f[10]);
        } else if (what == "folder" && f.size() >= 4) {
            std::optional<std::int64_t> mtime = Number(f[2]), nanos = Number(f[3]);
            // Only the first time recorded for a folder is kept, which is the one NoteFolder took
            // before any entry changed the folder.
            if (mtime && nanos && !j.folderTimes.count(f[1]))
                j.folderTimes[f[1]] = ItemState{ItemState::Kind::Folder, 0, *mtime, *nanos};
        } else if (what == "backup" && f.size() >= 8) {
            JournalEntry* e = entryAt(f[1]);
            std::optional<ItemState> state = StateFrom(f, 4);
            // A later backup line for the same entry replaces an earlier one, so the state that
            // WriteBackups adds supersedes BackupMade's placeholder.
            if (e && state) e->backup = {f[2], JournalItem{f[3], *state}};
        } else if (what == "made" && f.size() >= 7) {
            JournalEntry* e = entryAt(f[1]);
            std::optional<ItemState> state = StateFrom(f, 3);
            if (!e || !state) continue;
            JournalItem item{f[2], *state, 0, 0};
            if (f.size() >= 9) {
                std::optional<std::int64_t> items = Number(f[7]);
                std::uint64_t digest = 0;
                // The digest is read unsigned because it is a full 64-bit value that may not fit
                // an int64. A bad count or digest leaves both at 0, and the made line still
                // counts.
                auto [end, error] = std::from_chars(f[8].data(), f[8].data() + f[8].size(), digest);
                if (items && error == std::errc())
                    item.treeItems = *items, item.treeDigest = digest;
            }
            e->made.push_back(std::move(item));
        } else if (what == "done" && f.size() >= 2) {
            if (JournalEntry* e = entryAt(f[1])) e->outcome = JournalEntry::Outcome::Done;
        } else if (what == "failed" && f.size() >= 2) {
            if (JournalEntry* e = entryAt(f[1])) e->outcome = JournalEntry::Outcome::Failed;
        } else if (what == "end" && f.size() >= 2) {
            j.end = f[1];
        }
    }
    // Text with no complete line, or with none naming the journal, gives none.
    if (!known) return std::nullopt;
    return j;
}

// For a NewFile, `to` is the folder the copy lands in, so the item is that folder plus the
// source's file name: to "/t/" and from "/s/a.txt" give "/t/a.txt". Deletions give an empty path,
// so no before or made state is taken for them.
std::string ItemMadeBy(const PlanEntry& e) {
    switch (e.kind) {
        case ActionKind::NewFile:
            return WithTrailingSeparator(e.to) + GetFileName(e.from);
        case ActionKind::NewFolder:
        case ActionKind::OverwriteFile:
        case ActionKind::UpdateAttributes:
        case ActionKind::Rename:
            return WithoutTrailingSeparator(e.to);
        default:
            return {};
    }
}

// For a NewFile this is the destination folder itself. For the other kinds listed, it is the
// parent of the item made, renamed or deleted.
std::vector<std::string> FoldersChangedBy(const PlanEntry& e) {
    switch (e.kind) {
        case ActionKind::NewFile:
            return {WithoutTrailingSeparator(e.to)};
        case ActionKind::NewFolder:
        case ActionKind::OverwriteFile:
        case ActionKind::Rename:
            return {ParentOf(e.to)};
        case ActionKind::DeleteFolder:
        case ActionKind::DeleteFile:
            return {ParentOf(e.from)};
        case ActionKind::UpdateAttributes:
            return {};  // bits and owners are the item's own, not its folder's
    }
    return {};
}

void JournalRecorder::Write(const std::vector<std::string>& fields) {
    // Nothing is written before the run's first entry begins the journal (a
    // run that starts no entry has no record and no journal), nor after the
    // first failure, which is told once; the run goes on.
    if (!started_ || !failure_.ok()) return;
    // Each call makes one Append. The first failing status stays in failure_ and stops every later
    // write.
    failure_ = sink_.Append(JoinFields(fields));
}

void JournalRecorder::WriteTogether(const std::vector<std::vector<std::string>>& lines) {
    // The lines are joined with newlines so the sink receives them in a single Append.
    if (!started_ || !failure_.ok() || lines.empty()) return;
    std::string text = JoinFields(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i)
        (text += '\n') += JoinFields(lines[i]);
    failure_ = sink_.Append(text);
}

void JournalRecorder::Begin(const std::string& header) {
    // started_ is set before the writes below so that Write lets them through. Any later call does
    // nothing.
    if (started_) return;
    started_ = true;
    failure_ = sink_.Start();
    // This is the mark ReadJournal requires before any other record.
    Write({"twinmere-journal", "1"});
    Write({"header", header});
    Write({"backup-folder", backupFolder_});
    for (const std::string& root : roots_)
        Write({"root", root});
}

void JournalRecorder::NoteFolder(const std::string& folder) {
    // A folder is marked as noted even when its state cannot be read, so it is tried only once and
    // keeps the time from before the first entry that changed it.
    if (folder.empty() || foldersNoted_.count(folder)) return;
    foldersNoted_[folder] = true;
    Result<ItemState> state = fs_.StateOf(folder);
    if (!state.ok() || state.value.kind != ItemState::Kind::Folder) return;
    Write({"folder", folder, std::to_string(state.value.mtime),
           std::to_string(state.value.mtimeNanos)});
}

void JournalRecorder::EntryStarted(const RunStep& step) {
    // BackupMade and WriteBackups tag their lines with this number.
    current_ = step.number;
    // The entry and what stood at its item's place go in one write: undo
    // reads an entry without its state before as one that never began.
    std::vector<std::vector<std::string>> lines{{"entry", std::to_string(step.number),
                                                 std::string(KindName(step.entry.kind)),
                                                 step.entry.from, step.entry.to}};
    if (const std::string item = ItemMadeBy(step.entry); !item.empty()) {
        Result<ItemState> before = fs_.StateOf(item);
        if (before.ok()) {
            std::vector<std::string> fields{"before", std::to_string(step.number), item};
            for (std::string& f : StateFields(before.value))
                fields.push_back(std::move(f));
            const Attributes& a = before.value.attributes;
            for (std::uint32_t n : {a.mode, a.uid, a.gid})
                fields.push_back(std::to_string(n));
            // Only UpdateAttributes entries get the extended field. Other before lines end at gid,
            // with ten fields in all, which matches the counts ReadJournal checks.
            if (step.entry.kind == ActionKind::UpdateAttributes) {
                Result<ExtendedAttributes> extended = fs_.ExtendedAttributesOf(item);
                if (extended.ok()) fields.push_back(ExtendedField(extended.value));
            }
            lines.push_back(std::move(fields));
        }
    }
    WriteTogether(lines);
    // The folder lines come after the entry's lines, so each follows the entry that first changes
    // it.
    for (const std::string& folder : FoldersChangedBy(step.entry))
        NoteFolder(folder);
    // A folder whose attributes are brought over gets the source's time as
    // well: its own time before is kept beside those of changed folders.
    if (step.entry.kind == ActionKind::UpdateAttributes &&
        step.entry.seen.kind == SeenItem::Kind::Folder)
        NoteFolder(ItemMadeBy(step.entry));
}

void JournalRecorder::BackupMade(const std::string& saved, const std::string& backupPath) {
    // Undo takes the journal alone at its word: the copy's place is written
    // before the item goes there, its state (unknown yet: kind None) later.
    std::vector<std::string> fields{"backup", std::to_string(current_), saved, backupPath};
    for (std::string& f : StateFields(ItemState{}))
        fields.push_back(std::move(f));
    Write(fields);
    // The pair is kept so that WriteBackups can write the copy's real state once the entry ends.
    backups_.emplace_back(saved, backupPath);
}

void JournalRecorder::WriteBackups() {
    for (const auto& [saved, copy] : backups_) {
        // A copy whose state cannot be read is written again with the default state.
        Result<ItemState> state = fs_.StateOf(copy);
        std::vector<std::string> fields{"backup", std::to_string(current_), saved, copy};
        for (std::string& f : StateFields(state.ok() ? state.value : ItemState{}))
            fields.push_back(std::move(f));
        Write(fields);
    }
    // Cleared so the next entry writes only its own backups.
    backups_.clear();
}

// Walks the tree depth first from a stack of relative paths. It counts every folder and file below
// the root and folds each kind, name, file size and seconds into one 64-bit digest. A folder that
// cannot be listed adds a marker instead of failing the walk. The digest follows the order the
// listings give.
TreeSummary SummarizeTree(FileSystem& fs, const std::string& folder) {
    TreeSummary summary;
    std::uint64_t h = 1469598103934665603ULL;
    // Each byte is xored in and the result multiplied. The extra 0xff step marks where each field
    // ends.
    auto mix = [&h](std::string_view text) {
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ULL;
        h = (h ^ 0xff) * 1099511628211ULL;  // ends each field
    };
    const std::string root = WithTrailingSeparator(folder);
    std::vector<std::string> pending{""};  // relative paths of folders still to read
    while (!pending.empty()) {
        const std::string rel = std::move(pending.back());
        pending.pop_back();
        Result<FolderListing> listing = fs.ListFolder(root + rel);
        if (!listing.ok()) {
            mix("unreadable:" + rel);
            continue;
        }
        for (const std::string& name : listing.value.folders) {
            ++summary.items;
            mix("d:" + rel + name);
            // The separator is appended so that names join directly to the relative path, as in
            // "sub" plus the separator plus "x".
            pending.push_back(rel + name + kNativeSeparator);
        }
        for (const FileItem& f : listing.value.files) {
            ++summary.items;
            mix((f.link ? "l:" : "f:") + rel + f.name);
            // Nanoseconds take no part in the digest.
            mix(std::to_string(f.size) + ":" + std::to_string(f.mtime));
        }
    }
    summary.digest = h;
    return summary;
}

// The state the entry left its item in; for a folder, with a summary of what
// lies below it when `withTree`.
void JournalRecorder::Made(std::size_t number, const std::string& path, bool withTree) {
    Result<ItemState> state = fs_.StateOf(path);
    // When the item's state cannot be read, no made line is written at all.
    if (!state.ok()) return;
    std::vector<std::string> fields{"made", std::to_string(number), path};
    for (std::string& f : StateFields(state.value))
        fields.push_back(std::move(f));
    if (withTree && state.value.kind == ItemState::Kind::Folder) {
        const TreeSummary tree = SummarizeTree(fs_, path);
        fields.push_back(std::to_string(tree.items));
        fields.push_back(std::to_string(tree.digest));
    }
    Write(fields);
}

void JournalRecorder::EntryDone(const RunStep& step) {
    // Backups come first, then the made state, then done, so everything the entry left is recorded
    // before the entry counts as done.
    WriteBackups();
    const std::string made = ItemMadeBy(step.entry);
    // An attribute update or a rename leaves what a folder holds as it was:
    // no summary.
    if (!made.empty())
        Made(step.number, made,
             step.entry.kind != ActionKind::UpdateAttributes &&
                 step.entry.kind != ActionKind::Rename);
    Write({"done", std::to_string(step.number)});
}

void JournalRecorder::EntryFailed(const RunStep& step, const Status& status) {
    WriteBackups();
    // The failure's description goes in a third field, which ReadJournal does not read.
    Write({"failed", std::to_string(step.number), status.Describe()});
}

void JournalRecorder::RunEnded(const RunOutcome& outcome) {
    // A run that never began an entry writes nothing, not even an end line.
    if (!started_) return;
    // An interruption outranks failures, and "finished" means no entry failed.
    Write({"end", outcome.interrupted        ? "interrupted"
                  : outcome.failures.empty() ? "finished"
                                             : "stopped"});
    // Finish runs only when every write succeeded; after a failure the sink is left as it stands.
    if (failure_.ok()) failure_ = sink_.Finish();
}

}  // namespace twinmere
