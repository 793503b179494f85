// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/folder_checks.h"

#include <algorithm>

#include "model/path_names.h"

namespace twinmere {

std::string MissingFolderMessage(const std::string& folder) {
    return "Folder |" + folder + "| Not Found! Please verify your profile.";
}

std::string NestedFoldersMessage(const std::string& source, const std::string& target) {
    return "Source Folder |" + source + "| and Target Folder |" + target +
           "| Must Not Lie Inside Each Other!";
}

std::string BackupIsProfileFolderMessage(const std::string& backupFolder) {
    return "The backup folder |" + backupFolder +
           "| is one of this profile's folders; it was not compared.";
}

namespace {

// Falls back to the path as written, without a trailing separator, when the file system gives no
// canonical form, so ByText still has text to compare.
std::string Canonical(FileSystem& fs, const std::string& path) {
    Result<std::string> r = fs.CanonicalPath(path);
    return r.ok() ? r.value : WithoutTrailingSeparator(path);
}

FolderRelation ByText(const std::string& a, const std::string& b) {
    // Equality is tested first because IsSameOrInside also holds for equal paths; reversing the
    // order would report the same folder as Inside.
    if (a == b) return FolderRelation::Same;
    if (IsSameOrInside(a, b)) return FolderRelation::Inside;
    if (IsSameOrInside(b, a)) return FolderRelation::Holds;
    return FolderRelation::Apart;
}

bool Among(const FolderPlace::Id& id, const std::vector<FolderPlace::Id>& ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Compares identities: b's id among a's ancestors means a lies inside b, and the reverse check
// yields Holds.
FolderRelation ByPlace(const FolderPlace& a, const FolderPlace& b) {
    if (a.id == b.id) return FolderRelation::Same;
    if (Among(b.id, a.ancestors)) return FolderRelation::Inside;
    if (Among(a.id, b.ancestors)) return FolderRelation::Holds;
    // A bind mount shows a folder from elsewhere on its device; walking up
    // from it leaves the device's tree, so the mount table tells where it is.
    if (a.id.first == b.id.first && !a.pathOnDevice.empty() && !b.pathOnDevice.empty())
        return ByText(a.pathOnDevice, b.pathOnDevice);
    return FolderRelation::Apart;
}

}  // namespace

FolderRelation RelationOf(FileSystem& fs, const std::string& a, const std::string& b) {
    // Path text decides whenever it finds any relation; the folders' identities are consulted only
    // when the texts look apart.
    const FolderRelation text = ByText(Canonical(fs, a), Canonical(fs, b));
    if (text != FolderRelation::Apart) return text;
    Result<FolderPlace> pa = fs.FolderPlaceOf(a), pb = fs.FolderPlaceOf(b);
    // A folder that cannot be looked at (for instance, a missing one) leaves the text verdict,
    // Apart, standing.
    if (!pa.ok() || !pb.ok()) return text;
    return ByPlace(pa.value, pb.value);
}

std::optional<std::string> NestingProblem(FileSystem& fs, const std::string& source,
                                          const std::string& target) {
    const FolderRelation r = RelationOf(fs, source, target);
    // Same is deliberately not a nesting problem, so a source and target naming one folder pass
    // here.
    if (r == FolderRelation::Inside || r == FolderRelation::Holds)
        return NestedFoldersMessage(source, target);
    return std::nullopt;
}

std::optional<std::string> PathInside(FileSystem& fs, const std::string& inner,
                                      const std::string& outer) {
    const std::string ci = Canonical(fs, inner), co = Canonical(fs, outer);
    // Excludes the same folder, then strips outer plus one separator, e.g. outer "/d" and inner
    // "/d/x/y" give "x/y".
    if (ci != co && IsSameOrInside(ci, co)) return ci.substr(WithTrailingSeparator(co).size());
    Result<FolderPlace> pi = fs.FolderPlaceOf(inner), po = fs.FolderPlaceOf(outer);
    // Device paths are only comparable on one device, so folders on different devices never nest
    // here.
    if (!pi.ok() || !po.ok() || pi.value.id.first != po.value.id.first) return std::nullopt;
    const std::string& di = pi.value.pathOnDevice;
    const std::string& dout = po.value.pathOnDevice;
    if (di.empty() || dout.empty() || di == dout || !IsSameOrInside(di, dout)) return std::nullopt;
    return di.substr(WithTrailingSeparator(dout).size());
}

}  // namespace twinmere
