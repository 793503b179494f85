// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview_test_support.h"

#include <QApplication>
#include <QLabel>
#include <cerrno>
#include <filesystem>

#include "model/path_names.h"
#include "ui/preview_labels.h"
#include "ui/run_off_thread.h"

namespace twinmere::testing {

// Called at the start of each overridden disk operation, so one snapshot is taken per disk change.
void WatchingFileSystem::Look() {
    // The run works on a thread of its own; the windows are looked at on theirs.
    ui::CallOnThreadOf(QCoreApplication::instance(), [this] { LookHere(); });
}

// Builds one snapshot of which windows are visible and, for the visible "wait" window, the texts
// of its three labels and its place, then appends it to seen.
void WatchingFileSystem::LookHere() {
    WindowsSeen now;
    now.mainShown = main && main->isVisible();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "gogogo" && window->isVisible()) now.previewShown = true;
        // Only the visible progress window ("wait") supplies the progress fields.
        if (window->objectName() != "wait" || !window->isVisible()) continue;
        now.progressShown = true;
        now.progressPlace = window->geometry();
        now.total = window->findChild<QLabel*>("Label1")->text();
        now.done = window->findChild<QLabel*>("Label2")->text();
        now.entry = window->findChild<WrappedLabel*>("Label3")->text();
    }
    seen.push_back(now);
}

Status WatchingFileSystem::CopyFolder(const std::string& source, const std::string& destination,
                                      const Replacing* replacing, std::vector<Status>* skipped) {
    Look();
    if (insideFolderCopy) insideFolderCopy();
    return PosixFileSystem::CopyFolder(source, destination, replacing, skipped);
}

Status WatchingFileSystem::CopyFile(const std::string& source, const std::string& destination,
                                    const Replacing* replacing) {
    Look();
    // copies_ counts each file copy from 1, so failCopy 0 never matches. With failCopy 2, the
    // first copy goes through, and the second returns ENOSPC without copying anything.
    if (++copies_ == failCopy) return Status::FromErrno(ENOSPC);
    Status copied = PosixFileSystem::CopyFile(source, destination, replacing);
    // Only a successful copy warns, and only once a sink is set. A folder destination warns with
    // the name the file got inside it: /t/ plus /s/a.txt gives /t/a.txt.
    if (copied.ok() && keepsNoTimes && warn_) {
        const std::string made = std::filesystem::is_directory(destination)
                                     ? WithTrailingSeparator(destination) + GetFileName(source)
                                     : destination;
        warn_({made, "times", ENOSYS, "Function not implemented"});
    }
    return copied;
}

Result<FolderListing> WatchingFileSystem::ListFolder(const std::string& path) {
    Result<FolderListing> listed = PosixFileSystem::ListFolder(path);
    // OR-ing can only turn case blindness on, never turn off what the real listing reported.
    listed.value.caseBlind = listed.value.caseBlind || caseBlind;
    return listed;
}

// Keeps its own copy before the sink is moved into the base, because CopyFile needs it to send the
// times warning.
void WatchingFileSystem::SetWarningSink(WarningSink sink) {
    warn_ = sink;
    PosixFileSystem::SetWarningSink(std::move(sink));
}

Status WatchingFileSystem::DeleteFolder(const std::string& path, const DeleteTerms& terms) {
    Look();
    return PosixFileSystem::DeleteFolder(path, terms);
}

Status WatchingFileSystem::DeleteFile(const std::string& path) {
    Look();
    return PosixFileSystem::DeleteFile(path);
}

Result<std::string> WatchingFileSystem::CreateFolder(const std::string& path) {
    Look();
    return PosixFileSystem::CreateFolder(path);
}

}  // namespace twinmere::testing
