// SPDX-License-Identifier: GPL-3.0-or-later
// A folder held for the tree work above the seam. Each step within it is
// taken from the open roots, one name at a time as every other operation
// here, so a link put in the way since is refused rather than followed.

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/tree_delete.h"
#include "model/path_names.h"
#include "platform/windows_paths.h"
#include "platform/windows_state.h"

namespace twinmere {

using namespace windows;

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
    return WithTrailingSeparator(folder) + name;
}

class WindowsOpenFolder : public OpenFolder {
public:
    WindowsOpenFolder(WindowsFileSystem& fs, WindowsFileSystem::State& state, std::string shown,
                      Identity id)
        : fs_(fs), state_(state), shown_(std::move(shown)), id_(id) {}

    // The folder at `shown` as itself: fails, naming it, when it is a link
    // or no folder now.
    static Result<std::unique_ptr<OpenFolder>> Held(WindowsFileSystem& fs,
                                                    WindowsFileSystem::State& state,
                                                    const std::string& shown) {
        Result<WindowsFileSystem::State::Opened> opened =
            state.Open(shown, FILE_READ_ATTRIBUTES, 0);
        if (!opened.ok()) return {opened.status.At(shown), nullptr};
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(opened.value.handle.get(), &info))
            return {LastError(shown), nullptr};
        if (opened.value.link || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return {Status::AtPath(ELOOP, shown,
                                   "is no longer a folder (a link now?); it was not followed and "
                                   "the walk stopped"),
                    nullptr};
        const FolderPlace::Id id = IdOf(info);
        return {Status::Ok(), std::make_unique<WindowsOpenFolder>(
                                  fs, state, shown, Identity{id.first, id.second, 0})};
    }

    const std::string& Shown() const override { return shown_; }
    Identity Id() const override { return id_; }

    Result<std::vector<Entry>> Entries() override {
        Result<FolderListing> listing = fs_.ListFolder(shown_);
        if (!listing.ok()) return {listing.status.At(shown_), {}};
        std::vector<Entry> entries;
        for (std::string& name : listing.value.folders)
            entries.push_back({std::move(name), true});
        for (FileItem& file : listing.value.files)
            entries.push_back({std::move(file.name), false});
        for (std::string& name : listing.value.specials)
            entries.push_back({std::move(name), false});
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return {Status::Ok(), std::move(entries)};
    }

    Result<ItemState> StateOf(const std::string& name) override {
        const std::string item = Joined(shown_, name);
        Result<WindowsFileSystem::State::Opened> opened =
            state_.Open(item, FILE_READ_ATTRIBUTES, 0);
        if (!opened.ok()) {
            if (opened.status.failure() == Failure::NotFound) return {Status::Ok(), {}};
            return {opened.status.At(item), {}};
        }
        BY_HANDLE_FILE_INFORMATION info;
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandle(opened.value.handle.get(), &info) ||
            !GetFileInformationByHandleEx(opened.value.handle.get(), FileBasicInfo, &basic,
                                          sizeof basic))
            return {LastError(item), {}};
        ItemState state = StateOfInfo(info, opened.value.link);
        std::int64_t seconds = 0, nanos = 0;
        SplitTime(basic.ChangeTime.QuadPart, seconds, nanos);
        state.changed = {seconds, static_cast<std::int32_t>(nanos)};
        return {Status::Ok(), state};
    }

    Result<std::string> ReadLink(const std::string& name) override {
        return fs_.ReadLink(Joined(shown_, name));
    }

    Result<std::unique_ptr<OpenFolder>> Enter(const std::string& name) override {
        return Held(fs_, state_, Joined(shown_, name));
    }

    Result<std::unique_ptr<OpenFolder>> Above(const std::string& shown) override {
        return Held(fs_, state_, shown);
    }

    Status Remove(const std::string& name) override { return fs_.DeleteFile(Joined(shown_, name)); }

    Status RemoveEmptyFolder(const std::string& name) override {
        const std::string item = Joined(shown_, name);
        Result<WindowsFileSystem::State::Parent> parent = state_.OpenHolder(item, true);
        if (!parent.ok()) return parent.status.At(item);
        Handle folder;
        const NTSTATUS status = OpenRelative(parent.value.folder.get(), parent.value.name,
                                             DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                             FILE_DIRECTORY_FILE, folder);
        if (status < 0) return FromNtStatus(status, item);
        return MarkForRemoval(folder.get(), true, item);
    }

    // A folder's read-only attribute keeps nothing from being removed in it.
    void LetOwnerChange() override {}

private:
    WindowsFileSystem& fs_;
    WindowsFileSystem::State& state_;
    std::string shown_;
    Identity id_;
};

}  // namespace

Result<std::unique_ptr<OpenFolder>> WindowsFileSystem::OpenToWalk(const std::string& path) {
    return WindowsOpenFolder::Held(*this, *state_, WithoutTrailingSeparator(path));
}

Result<ItemHolder> WindowsFileSystem::OpenHolder(const std::string& path) {
    const std::string shown = WithoutTrailingSeparator(path);
    Result<State::Parent> parent = state_->OpenHolder(shown, true);
    if (!parent.ok()) return {parent.status.At(shown), {}};
    std::string name = NarrowName(parent.value.name);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(parent.value.folder.get(), &info))
        return {LastError(shown), {}};
    const FolderPlace::Id id = IdOf(info);
    return {Status::Ok(),
            {std::make_unique<WindowsOpenFolder>(*this, *state_, HolderShown(shown, name),
                                                 OpenFolder::Identity{id.first, id.second, 0}),
             std::move(name)}};
}

}  // namespace twinmere
