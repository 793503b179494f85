// SPDX-License-Identifier: GPL-3.0-or-later
// A folder held open by its handle for the tree work above the seam: what
// lies in it is opened from that handle by its name, as itself, so a link
// put in the way since is never followed and a folder moved meanwhile is
// still the one worked on.

#include <algorithm>
#include <utility>

#include "engine/tree_delete.h"
#include "model/path_names.h"
#include "platform/windows_paths.h"
#include "platform/windows_state.h"

namespace twinmere {

using namespace windows;

namespace {

// Enough to list a folder and read its attributes; no write or delete right is requested.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;

// Volume serial and file index come from IdOf; the third field is always zero here.
OpenFolder::Identity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    const FolderPlace::Id id = IdOf(info);
    return {id.first, id.second, 0};
}

// Holds one open folder handle. Every child operation opens its item relative to folder_ by name,
// while wide_ serves only the checks that need a path, such as ShowsAsLink.
class WindowsOpenFolder : public OpenFolder {
public:
    WindowsOpenFolder(WindowsFileSystem& fs, WindowsFileSystem::State& state, Handle folder,
                      std::wstring wide, std::string shown, Identity id)
        : fs_(fs),
          state_(state),
          folder_(std::move(folder)),
          wide_(std::move(wide)),
          shown_(std::move(shown)),
          id_(id) {}

    // The opened item `h` at `wide`, held as a folder: refused, naming it,
    // when it is a link or no folder now.
    static Result<std::unique_ptr<OpenFolder>> Held(WindowsFileSystem& fs,
                                                    WindowsFileSystem::State& state, Handle h,
                                                    std::wstring wide, const std::string& shown) {
        // The directory bit and the link test must both pass; if either fails, the result is
        // NoLongerAFolder instead of a system error.
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h.get(), &info)) return {LastError(shown), nullptr};
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ShowsAsLink(h.get(), wide))
            return {Status::NoLongerAFolder(shown), nullptr};
        return {Status::Ok(),
                std::make_unique<WindowsOpenFolder>(fs, state, std::move(h), std::move(wide), shown,
                                                    IdentityOf(info))};
    }

    const std::string& Shown() const override { return shown_; }
    Identity Id() const override { return id_; }

    // Merges the two byte-ordered lists into one, and on equal names the file goes first. Folders
    // {a, c} and files {b} give a, b, c, with true marking the folders.
    Result<std::vector<Entry>> Entries() override {
        FolderListing listing;
        if (Status s = ReadEntriesOf(folder_.get(), shown_, listing); !s.ok()) return {s, {}};
        std::vector<Entry> entries;
        entries.reserve(listing.folders.size() + listing.files.size());
        std::size_t f = 0, i = 0;
        while (f < listing.folders.size() || i < listing.files.size()) {
            if (i == listing.files.size() ||
                (f < listing.folders.size() && listing.folders[f] < listing.files[i].name))
                entries.push_back({std::move(listing.folders[f++]), true});
            else
                entries.push_back({std::move(listing.files[i++].name), false});
        }
        return {Status::Ok(), std::move(entries)};
    }

    // The item is opened as itself with only FILE_READ_ATTRIBUTES. A name that is not found is not
    // a failure: Ok comes back with a default ItemState.
    Result<ItemState> StateOf(const std::string& name) override {
        const std::string item = Joined(name);
        Handle h;
        const NTSTATUS status =
            OpenRelative(folder_.get(), WideName(name), FILE_READ_ATTRIBUTES, 0, h);
        if (status < 0) {
            const Status failed = FromNtStatus(status, item);
            if (failed.failure() == Failure::NotFound) return {Status::Ok(), {}};
            return {failed, {}};
        }
        // The change time comes only from FILE_BASIC_INFO, so both queries are needed.
        BY_HANDLE_FILE_INFORMATION info;
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandle(h.get(), &info) ||
            !GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic))
            return {LastError(item), {}};
        ItemState state = StateOfInfo(info, ShowsAsLink(h.get(), WideOf(name)));
        std::int64_t seconds = 0, nanos = 0;
        SplitTime(basic.ChangeTime.QuadPart, seconds, nanos);
        state.changed = {seconds, static_cast<std::int32_t>(nanos)};
        return {Status::Ok(), state};
    }

    Result<std::string> ReadLink(const std::string& name) override {
        return fs_.ReadLink(Joined(name));
    }

    // FILE_DIRECTORY_FILE makes the open fail on anything but a folder, and every failure other
    // than not-found is reported as NoLongerAFolder. Held then refuses a reparse point that was
    // opened as itself.
    Result<std::unique_ptr<OpenFolder>> Enter(const std::string& name) override {
        const std::string inner = Joined(name);
        Handle h;
        const NTSTATUS status =
            OpenRelative(folder_.get(), WideName(name), kFolderAccess, FILE_DIRECTORY_FILE, h);
        if (status < 0) {
            const Status failed = FromNtStatus(status, inner);
            return {failed.failure() == Failure::NotFound ? failed : Status::NoLongerAFolder(inner),
                    nullptr};
        }
        return Held(fs_, state_, std::move(h), WideOf(name), inner);
    }

    // A handle reaches no folder above it, so the folder above is reached
    // from the open roots again; the walk checks it is the one it came from.
    Result<std::unique_ptr<OpenFolder>> Above(const std::string& shown) override {
        Result<WindowsFileSystem::State::Opened> opened =
            state_.Open(shown, kFolderAccess, FILE_DIRECTORY_FILE);
        if (!opened.ok()) return {opened.status.At(shown), nullptr};
        // The path is made long and loses its trailing backslashes so that WideOf adds exactly one
        // separator.
        return Held(fs_, state_, std::move(opened.value.handle),
                    WithoutTrailingBackslash(LongPath(shown)), shown);
    }

    // DELETE allows removal, and the attribute rights let RemoveOpened deal with a read-only file
    // through this same handle; options of 0 accept a file or a link.
    Status Remove(const std::string& name) override {
        Handle item;
        const NTSTATUS status =
            OpenRelative(folder_.get(), WideName(name),
                         DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, item);
        if (status < 0) return FromNtStatus(status, Joined(name));
        return RemoveOpened(item.get(), WideOf(name), Joined(name));
    }

    // FILE_DIRECTORY_FILE refuses anything but a folder. The mark takes effect when `item` closes
    // on return, provided no other handle to the folder is still open.
    Status RemoveEmptyFolder(const std::string& name) override {
        Handle item;
        const NTSTATUS status =
            OpenRelative(folder_.get(), WideName(name), DELETE | FILE_READ_ATTRIBUTES,
                         FILE_DIRECTORY_FILE, item);
        if (status < 0) return FromNtStatus(status, Joined(name));
        return MarkForRemoval(item.get(), true, Joined(name));
    }

    // A folder's read-only attribute keeps nothing from being removed in it.
    void LetOwnerChange() override {}

private:
    // The item's shown path: the folder's shown path, a separator, then the name.
    std::string Joined(const std::string& name) const {
        return WithTrailingSeparator(shown_) + name;
    }
    // The item's long path, for the checks that only a path can answer.
    std::wstring WideOf(const std::string& name) const { return wide_ + L'\\' + WideName(name); }

    WindowsFileSystem& fs_;
    WindowsFileSystem::State& state_;
    Handle folder_;
    std::wstring wide_;  // the folder's full path, for what only a path tells
    std::string shown_;
    Identity id_;
};

}  // namespace

Result<std::unique_ptr<OpenFolder>> WindowsFileSystem::OpenToWalk(const std::string& path) {
    const std::string shown = WithoutTrailingSeparator(path);
    Result<State::Opened> opened = state_->Open(shown, kFolderAccess, FILE_DIRECTORY_FILE);
    if (!opened.ok()) return {opened.status.At(shown), nullptr};
    return WindowsOpenFolder::Held(*this, *state_, std::move(opened.value.handle),
                                   WithoutTrailingBackslash(LongPath(shown)), shown);
}

Result<ItemHolder> WindowsFileSystem::OpenHolder(const std::string& path) {
    const std::string shown = WithoutTrailingSeparator(path);
    // The holding folder comes back open, together with the item's name and long path.
    Result<State::Parent> parent = state_->OpenHolder(shown, true);
    if (!parent.ok()) return {parent.status.At(shown), {}};
    std::string name = NarrowName(parent.value.name);
    BY_HANDLE_FILE_INFORMATION info;
    // The holder's own information gives the identity recorded for it.
    if (!GetFileInformationByHandle(parent.value.folder.get(), &info))
        return {LastError(shown), {}};
    // The folder's own path: the item's, less its name.
    std::wstring wide = parent.value.wide;
    // Strips the name and its separator: \\?\C:\a\b.txt with name b.txt loses six characters and
    // leaves \\?\C:\a. std::min keeps a shorter path from underflowing to a huge size.
    wide.resize(wide.size() - std::min(wide.size(), parent.value.name.size() + 1));
    return {Status::Ok(),
            {std::make_unique<WindowsOpenFolder>(*this, *state_, std::move(parent.value.folder),
                                                 std::move(wide), HolderShown(shown, name),
                                                 IdentityOf(info)),
             std::move(name)}};
}

}  // namespace twinmere
