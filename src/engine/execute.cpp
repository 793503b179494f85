#include "engine/execute.h"

#include "engine/backup_names.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace twinmere {

std::string BackupLine(const std::string& saved, const std::string& backupPath) {
    return "\r\n|Backup|        |" + saved + "| => |" + backupPath + "|";
}

namespace {

// Carries out one entry; what it saved first is recorded in log.
Status Carry(FileSystem& fs, const PlanEntry& e, std::string& log, bool backup,
             const std::string& B) {
    const std::string& A = e.from;
    const std::string& D = e.to;
    switch (e.kind) {
        case ActionKind::NewFolder:
            if (A.empty() || D.empty()) return Status::Ok();
            return fs.CopyFolder(A, D);
        case ActionKind::NewFile:
            if (A.empty() || D.empty()) return Status::Ok();
            return fs.CopyFile(A, D);
        case ActionKind::DeleteFolder: {
            if (A.empty()) return Status::Ok();
            if (!backup) return fs.DeleteFolder(A);
            const std::string P = FolderBackupName(fs, B, A);
            if (Status s = fs.CopyFolder(A, P); !s.ok()) return s;
            if (Status s = fs.DeleteFolder(A); !s.ok()) return s;
            log += BackupLine(A, P);
            return Status::Ok();
        }
        case ActionKind::DeleteFile: {
            if (A.empty()) return Status::Ok();
            if (backup) {
                const std::string P = FileBackupName(fs, B, A);
                if (Status s = fs.CopyFile(A, P); !s.ok()) return s;
                log += BackupLine(A, P);
            }
            return fs.DeleteFile(A);
        }
        case ActionKind::OverwriteFile: {
            if (A.empty() || D.empty()) return Status::Ok();
            if (backup) {
                const std::string P = FileBackupName(fs, B, D);
                if (Status s = fs.CopyFile(D, P); !s.ok()) return s;
                log += BackupLine(D, P);
            }
            return fs.CopyFile(A, D);
        }
    }
    return Status::Ok();
}

// A new folder cannot be made where the target still has a file of the same
// name (a folder in the source, a file in the target). The plan puts the
// Delete File entry that clears that name after the New Folder entry, so such
// a run would stop there every time; instead that later entry is carried out
// first. Returns its position, or none.
std::optional<std::size_t> ClearingEntry(FileSystem& fs, const Plan& plan, const PlanEntry& e,
                                         std::size_t i, const std::vector<bool>& carried) {
    if (e.kind != ActionKind::NewFolder || e.from.empty() || e.to.empty() || !fs.FileExists(e.to))
        return std::nullopt;
    const std::size_t end = plan.GroupStart(ActionKind::OverwriteFile);
    for (std::size_t k = std::max(i + 1, plan.GroupStart(ActionKind::DeleteFile)); k < end; ++k) {
        if (plan.ticked(k) && !carried[k] && plan.at(k).from == e.to) return k;
    }
    return std::nullopt;
}

}  // namespace

std::size_t TongBu(FileSystem& fs, ErrorReporter& reporter, const Plan& plan, RunProgress& progress,
                   std::string& log, bool backup, const std::string& backupFolder) {
    std::size_t done = 0;
    const std::size_t count = plan.size();
    std::vector<bool> carried(count, false);  // entries carried out ahead of their turn
    // Shows, logs and carries out one entry; false when the run must stop.
    auto step = [&](const PlanEntry& entry) {
        const std::string text = EntryText(entry);
        progress.ShowEntry(text);
        log += "\r\n" + text;
        progress.ShowDone(++done);
        progress.Yield();
        Status s;
        try {
            s = Carry(fs, entry, log, backup, backupFolder);
        } catch (const std::exception& e) {
            s = Status::Error(-1, e.what());
        }
        if (!s.ok()) reporter.ReportError("tw", "TongBu", s.number, s.description);
        return s.ok();
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (carried[i] || !plan.ticked(i)) continue;
        const PlanEntry entry = plan.at(i);
        if (std::optional<std::size_t> k = ClearingEntry(fs, plan, entry, i, carried)) {
            carried[*k] = true;
            if (!step(plan.at(*k))) break;
        }
        if (!step(entry)) break;
    }
    return done;
}

}  // namespace twinmere
