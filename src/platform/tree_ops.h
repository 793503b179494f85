// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Copying items and whole trees through open folders, so no path is ever
// looked up again from its text: any depth, paths far beyond PATH_MAX, a
// handful of descriptors, and no recursion per level. Going back up a level
// checks that ".." is still the folder recorded on the way down. Deleting a
// tree is the engine's own walk (DeleteTree), over folders held here.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_system.h"
#include "platform/temporary_register.h"

namespace twinmere {

// One item inside a tree that a copy or a deletion is about to work on.
struct TreeStep {
    enum class Action { CopyFile, CopyFolder, EnterToDelete } action;
    std::string path;
    std::string to;  // where a copy goes; empty for a deletion
};

// The seams a test reaches through PosixFileSystem: moving a file's bytes,
// and each item inside a tree before it is worked on (a failure there stops
// the tree's copy or deletion with it).
struct TreeHooks {
    std::function<ssize_t(int in, int out, std::size_t most, bool& reading)> chunk;
    std::function<Status(const TreeStep& step)> step;
};

// Tells each path and kind of metadata that could not be kept once.
class WarningDesk {
public:
    void SetSink(WarningSink sink);
    void Warn(const std::string& path, const char* what, int error);

private:
    std::mutex mutex_;
    WarningSink sink_;
    std::set<std::pair<std::string, std::string>> told_;
};

// How a copy's file comes into being.
enum class Making {
    Replacing,  // beside what may stand there: written unnamed or under a temporary, then placed
    Fresh,      // inside a folder this copy made and has not yet put in place: written as itself
};

class Copier {
public:
    Copier(TemporaryRegister& temporaries, WarningDesk& warnings, TreeHooks hooks)
        : temporaries_(temporaries), warnings_(warnings), hooks_(std::move(hooks)) {}

    // For tests: write named temporaries, as on a file system without O_TMPFILE.
    void UseNamedTemporaries() { unnamedMissing_ = true; }
    // For tests: how many files of a new folder a tree copy makes at once
    // (see CopyFilesTogether) whatever the disk; 0 lets the disk decide.
    void SetFilesAtOnce(std::size_t n) { filesAtOnce_ = n; }

    // Copies the file or link `name` of the open folder `from` to `toName` in
    // the open folder `to`. shownFrom and shownTo name the two in failures.
    // With `replacing`, only the item it allows is replaced (see Replacing).
    Status CopyItem(int from, const std::string& name, int to, const std::string& toName,
                    const std::string& shownFrom, const std::string& shownTo, Making making,
                    const Replacing* replacing = nullptr);
    // Makes `toName` in `to` a full copy of the open folder `source`. With
    // `skipped`, an item inside that cannot be copied is left out, its failure
    // added there, and the copy goes on (see FileSystem::CopyFolder).
    Status CopyTree(int source, int to, const std::string& toName, const std::string& shownFrom,
                    const std::string& shownTo, std::vector<Status>* skipped = nullptr);
    // Removes the folder `name` of the open folder `parent` and all it holds
    // (a temporary of this run's), telling each folder entered as a step.
    Status DeleteTree(int parent, const std::string& name, const std::string& shown);
    const std::function<Status(const TreeStep& step)>& StepHook() const { return hooks_.step; }
    // Whether a folder renamed within the file system of the open folder `at`
    // (shown as shownAt) keeps what it holds. Found out once per file system
    // by renaming a folder of its own in `at`: fusefat, for one, renames a
    // folder's entry and drops what is in it. False when it cannot be told.
    bool FolderRenamesKeep(int at, const std::string& shownAt);
    // Forgets the copies this run made of files with several names (see
    // LinkToEarlierCopy): a new run starts afresh.
    void ForgetLinkedCopies() { linkedCopies_.clear(); }
    // Gives the open folder `to` what a whole copy of the open folder `from`
    // would have of it: its permission bits, times, extended attributes and
    // access lists, and (run as root) its owner. For a folder filled item
    // by item, once it is full.
    Status KeepFolderMetadata(int from, int to, const std::string& shownFrom,
                              const std::string& shownTo);

private:
    struct Output;
    // Where this run copied a file that has several names in its tree, by
    // the source file's identity, so that its other names become names of
    // that one copy (hard links), as in the source. Kept by path: a copy
    // stays linkable wherever its folder is reached from.
    struct LinkedCopy {
        std::string path;  // absolute, as the system names the copy's folder
        struct stat made;  // the copy as it was left
    };
    std::map<std::pair<dev_t, ino_t>, LinkedCopy> linkedCopies_;
    // Makes toName in `to` one more name of the copy this run made of the
    // source `st` earlier; none when there is no such copy, or it is no
    // longer that copy as it was made, or no link can be made there (the
    // caller then copies).
    std::optional<Status> LinkToEarlierCopy(const struct stat& st, int to,
                                            const std::string& toName, const std::string& shownTo,
                                            Making making, const Replacing* replacing);
    void RememberLinkedCopy(const struct stat& source, int to, const std::string& toName);
    // A new folder holding remembered copies was renamed from `from` to
    // `toName` in `to`: their paths follow.
    void LinkedCopiesMoved(int to, const std::string& from, const std::string& toName);
    Status CopyRegular(int from, const std::string& name, int to, const std::string& toName,
                       const std::string& shownFrom, const std::string& shownTo, Making making,
                       const Replacing* replacing);
    Status CopyBytes(int in, int out, const struct stat& st, off_t& copied,
                     const std::string& shownFrom, const std::string& shownTo);
    Status CopyLink(int from, const std::string& name, const struct stat& st, int to,
                    const std::string& toName, const std::string& shownFrom,
                    const std::string& shownTo, Making making, const Replacing* replacing);
    Status OpenOutput(int to, const std::string& toName, const std::string& shownTo, Making making,
                      mode_t mode, Output& out);
    Status PlaceOutput(int to, const std::string& toName, const std::string& shownTo,
                       const struct stat& source, Output& out, const Replacing* replacing);
    // Renames the finished temporary `temp` to `toName`, replacing only what
    // `replacing` allows (anything without one). Clears `temp` when that name
    // holds another program's file now, which then must not be removed.
    Status PlaceTemporary(int to, std::string& temp, const std::string& tempShown,
                          const std::string& toName, const std::string& shownTo,
                          const Replacing* replacing);
    // After the temporary and toName were exchanged: removes what was
    // displaced when it is `expected`, else exchanges them back.
    Status CheckDisplaced(int to, std::string& temp, const std::string& tempShown,
                          const std::string& toName, const std::string& shownTo,
                          const struct stat& expected);
    Status TimesStay(int at, const std::string& name, const struct stat& source,
                     const std::string& shown);
    void DiscardOutput(int to, Output& out);
    // Removes a temporary of this run's that is no longer wanted (a folder
    // with all it holds). Its record goes only once it is gone: a disk that
    // fails meanwhile (a share cut off) leaves it recorded, so that the next
    // run knows it for a leftover of ours and clears it, rather than take it
    // for the user's and back it up.
    void DropTemporary(int at, const std::string& name, const std::string& shown, bool folder);
    // Gives the open copy `fd` the owner, attributes, bits and times of the
    // open source `from`, whose stat is `st`; `fresh` when this copy made it
    // (any access list it has then came from the folder it was made in).
    Status KeepMetadata(int from, int fd, const struct stat& st, const std::string& shownFrom,
                        const std::string& shown, bool folder, bool fresh);
    // The extended attributes of `from` named in `names` (as flistxattr
    // gives them) onto `to`: the access lists alone, or all the others.
    Status KeepAttributes(int from, int to, const std::vector<char>& names, bool accessLists,
                          const std::string& shownFrom, const std::string& shown, bool folder,
                          bool fresh);
    // A new temporary name in `to` (or the fixed name given), made by
    // `make(name)` and recorded in the journal before it is made.
    Status MakeTemporary(int to, const std::string& shownTo,
                         const std::function<int(const std::string&)>& make, std::string& name,
                         std::string& shown, const std::string* fixed = nullptr);
    Status CopyTreeOnce(int source, int to, const std::string& toName, const std::string& shownFrom,
                        const std::string& shownTo, std::vector<Status>* skipped);
    // How many files of a new folder in the open folder `to` are made at once.
    std::size_t FilesAtOnce(int to) const;
    // Copies the files `names` of the open folder `from` (shown as
    // shownFrom) into the open folder `to` (shown as shownTo), which this
    // copy made and has not put in place, up to `together` at a time.
    // Failures come in the order of `names`: as in the tree walk, each is
    // left out into `skipped` where it takes them, else the first ends the
    // copy. `made` counts the files made.
    Status CopyFilesTogether(const std::vector<std::string>& names, int from, int to,
                             const std::string& shownFrom, const std::string& shownTo,
                             std::size_t together, std::vector<Status>* skipped, std::size_t& made);
    bool FolderRenamesLose(int at);
    Status NewFolder(int at, const std::string& name, const std::string& shown, std::string& built,
                     std::string& recorded);
    Status KeptWhole(int at, const std::string& name, const std::string& shown,
                     std::size_t expected);

    TemporaryRegister& temporaries_;
    WarningDesk& warnings_;
    TreeHooks hooks_;
    bool unnamedMissing_ = false;
    std::set<dev_t> folderRenamesLose_;  // devices whose folder renames drop what they hold
    std::set<dev_t> folderRenamesKeep_;  // devices whose folder renames were seen to keep it
    bool copyAgain_ = false;
    std::size_t filesAtOnce_ = 0;
};

// The parent folder of a shown path, for a temporary's shown path.
std::string ShownBeside(const std::string& shown, const std::string& name);

}  // namespace twinmere
