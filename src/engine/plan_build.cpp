/*
 * Turns the ticked profile rows into one plan. Each row's first two words name a source and a
 * target folder, and both are resolved to canonical form so nesting and the backup folder can be
 * detected. BiJiao then adds that pair's entries. ResetIdx runs once, before the loop, and the one
 * Comparer serves every row, with its exclusions and flags set again for each row.
 */
#include "engine/plan_build.h"

#include <cerrno>

#include "engine/compare.h"
#include "model/fields.h"
#include "model/path_names.h"

namespace twinmere {

namespace {

// When the path cannot be resolved, it is used as given, minus any trailing separator, so the
// comparisons below still see one spelling per folder.
std::string Canonical(FileSystem& fs, const std::string& path) {
    Result<std::string> r = fs.CanonicalPath(path);
    return r.ok() ? r.value : WithoutTrailingSeparator(path);
}

// Comparing a folder with one inside it would copy the folder into itself
// without end, so such a profile is never compared.
bool NestedFolders(const std::string& s, const std::string& t) {
    // Both directions are checked, since either folder may hold the other. For example, "/a" and
    // "/a/b" are nested whichever one is the source.
    return s != t && (IsSameOrInside(s, t) || IsSameOrInside(t, s));
}

// Where the backup folder stands inside one of the two trees, the same place
// on both sides is left out, so backups are never copied or deleted.
std::vector<std::string> BackupExclusions(const std::string& backup, const std::string& S,
                                          const std::string& T, const std::string& cs,
                                          const std::string& ct) {
    std::vector<std::string> out;
    for (const std::string& root : {cs, ct}) {
        // A backup folder equal to a root is left to BuildPlan, which skips that profile. A backup
        // folder outside the root gives nothing.
        if (backup == root || !IsSameOrInside(backup, root)) continue;
        // rel is the backup's path below the root. For example, root "/data" and backup "/data/bk"
        // give "bk", which is then excluded as S+"bk" and T+"bk", built on the folders as BiJiao
        // receives them.
        std::string rel = backup.substr(WithTrailingSeparator(root).size());
        out.push_back(S + rel);
        out.push_back(T + rel);
    }
    return out;
}

}  // namespace

void BuildPlan(FileSystem& fs, ErrorReporter& reporter, const std::vector<ProfileRow>& profiles,
               const std::string& backupFolder, Plan& plan, FileComparison comparison) {
    Comparer comparer(fs, reporter, plan);
    comparer.ResetIdx();
    comparer.SetFileComparison(comparison);
    plan.clear();
    // The backup folder is resolved once for all rows. An empty one means no exclusions and none
    // of the backup checks below.
    const std::string backup = backupFolder.empty() ? std::string() : Canonical(fs, backupFolder);
    for (const ProfileRow& row : profiles) {
        if (!row.ticked) continue;
        std::string S = getword(row.line, 1);
        std::string T = getword(row.line, 2);
        // A missing folder skips the profile without a report, unlike nesting.
        if (!fs.FolderExists(S) || !fs.FolderExists(T)) continue;
        S = WithTrailingSeparator(S);
        T = WithTrailingSeparator(T);
        const std::string cs = Canonical(fs, S);
        const std::string ct = Canonical(fs, T);
        if (NestedFolders(cs, ct)) {
            reporter.ReportError("tw", "BiJiao", EINVAL,
                                 "Folder |" + cs + "| and folder |" + ct +
                                     "| lie one inside the other; this profile was not compared.");
            continue;
        }
        if (!backup.empty() && (backup == cs || backup == ct)) {
            reporter.ReportError("tw", "BiJiao", EINVAL,
                                 "The backup folder |" + backup +
                                     "| is one of this profile's folders; it was not compared.");
            continue;
        }
        comparer.SetExcluded(backup.empty() ? std::vector<std::string>{}
                                            : BackupExclusions(backup, S, T, cs, ct));
        comparer.SetFlags(SrtIni(getword(row.line, 3)));
        comparer.BiJiao(S, T);
    }
}

}  // namespace twinmere
