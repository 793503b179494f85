// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the preview and progress window tests stand in for: the main window,
// the message boxes and folder picker, and a disk that lets the test look at
// the windows each time a run touches it.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "recording_dialogs.h"
#include "ui/dialogs.h"
#include "ui/preview_services.h"

namespace twinmere::testing {

// A plain window in the main window's place, with the ticks of its profile list.
class StandInMain : public PreviewHost {
public:
    std::vector<std::size_t> TickedProfiles() override { return ticked; }
    void HideMain() override { window.hide(); }
    void ShowMain() override { window.show(); }
    QWidget window;
    std::vector<std::size_t> ticked;  // indices into the workspace's profiles
};

// The windows as a run leaves them at one moment.
struct WindowsSeen {
    bool progressShown = false;
    QString total, done, entry;  // the progress window's Label1, Label2, Label3
    QRect progressPlace;
    bool previewShown = false;
    bool mainShown = false;
};

// The real disk, which looks at the windows before each change it makes and
// can fail the n-th file copy.
class WatchingFileSystem : public PosixFileSystem {
public:
    Status CopyFolder(const std::string& source, const std::string& destination,
                      const Replacing* replacing, std::vector<Status>* skipped) override;
    Status CopyFile(const std::string& source, const std::string& destination,
                    const Replacing* replacing) override;
    Status DeleteFolder(const std::string& path, const DeleteTerms& terms) override;
    Status DeleteFile(const std::string& path) override;
    Result<std::string> CreateFolder(const std::string& path) override;
    Result<FolderListing> ListFolder(const std::string& path) override;
    void SetWarningSink(WarningSink sink) override;

    QWidget* main = nullptr;
    std::vector<WindowsSeen> seen;
    // Called on the run's thread inside each folder copy, before it copies.
    std::function<void()> insideFolderCopy;
    int failCopy = 0;           // 1-based number of the file copy that fails; 0 for none
    bool keepsNoTimes = false;  // as a FAT disk through FUSE: each copy warns
    bool caseBlind = false;     // every folder listed as a FAT disk's

private:
    void Look();
    void LookHere();
    int copies_ = 0;
    WarningSink warn_;
};

}  // namespace twinmere::testing
