#include "engine/execute.h"

#include "engine/backup_names.h"

#include <exception>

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

}  // namespace

std::size_t TongBu(FileSystem& fs, ErrorReporter& reporter, const Plan& plan, RunProgress& progress,
                   std::string& log, bool backup, const std::string& backupFolder) {
    std::size_t done = 0;
    const std::size_t count = plan.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PlanEntry& entry = plan.at(i);
        if (!entry.ticked) continue;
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
        if (!s.ok()) {
            reporter.ReportError("tw", "TongBu", s.number, s.description);
            break;
        }
    }
    return done;
}

}  // namespace twinmere
