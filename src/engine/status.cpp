// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/status.h"

#include <cerrno>
#include <cstring>

namespace twinmere {

namespace {

// The system's text for an error number. Windows' C library names only the
// numbers of old Unix; the ones MinGW adds from POSIX get the texts users
// of other systems know.
std::string ErrorText(int error) {
#ifdef _WIN32
    // On Windows these numbers get fixed texts before the C library is asked; elsewhere every
    // number goes straight to strerror.
    switch (error) {
        case ENOTSUP:
            return "Operation not supported";
        case EOPNOTSUPP:
            return "Operation not supported on socket";
        case ELOOP:
            return "Too many levels of symbolic links";
        case EOVERFLOW:
            return "Value too large for defined data type";
        case ETIMEDOUT:
            return "Connection timed out";
        case ECANCELED:
            return "Operation canceled";
        case ETXTBSY:
            return "Text file busy";
        // kStaleItem gets this text whether it is the system's ESTALE or -3 where there is none.
        case kStaleItem:
            return "Stale file handle";
        default:
            break;
    }
#endif
    return std::strerror(error);
}

}  // namespace

Status Status::FromErrno(int error) {
    // Only the number and its text are set; path, detail and doing stay empty.
    return Status{error, ErrorText(error), {}, {}, {}};
}

Status Status::FromErrno(int error, std::string path) {
    return Status{error, ErrorText(error), std::move(path), {}, {}};
}

Failure Status::failure() const {
    // Several system numbers fold into one Failure, so ENOSPC and EDQUOT both read as NoSpace; a
    // number not listed, negative ones other than kChangedSincePlan included, gives Other.
    switch (number) {
        case 0:
            return Failure::None;
        case kChangedSincePlan:
            return Failure::ChangedSincePlan;
        case ENOENT:
            return Failure::NotFound;
        case EEXIST:
            return Failure::Exists;
        case ENOTDIR:
            return Failure::NotAFolder;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return Failure::NoSpace;
        case EACCES:
        case EROFS:
            return Failure::Access;
        case EPERM:
            return Failure::Refused;
        case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
        case EOPNOTSUPP:
#endif
        case ENOSYS:
            return Failure::NotSupported;
        case EXDEV:
            return Failure::CrossDevice;
        case EMLINK:
            return Failure::TooManyLinks;
        case EINVAL:
        case EILSEQ:
        case ENAMETOOLONG:
            return Failure::NameNotTaken;
        case ENOTEMPTY:
            return Failure::NotEmpty;
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return Failure::Busy;
        default:
            return Failure::Other;
    }
}

Status Status::NoLongerAFolder(const std::string& path) {
    // ELOOP supplies the description, so failure() classes this as Other, and the explanation goes
    // into detail.
    return AtPath(ELOOP, path,
                  "is no longer a folder (a link now?); it was not followed and the walk stopped");
}

Status Status::At(const std::string& item) const {
    Status s = *this;
    // An ok status never gains a path, and an existing path is kept, so the innermost caller's
    // path wins when At is chained.
    if (!s.ok() && s.path.empty()) s.path = item;
    return s;
}

Status Status::Doing(const std::string& what) const {
    Status s = *this;
    // Like At: only the first description of what was being done is kept.
    if (!s.ok() && s.doing.empty()) s.doing = what;
    return s;
}

// With doing "reading a source file", path "/a", description "Permission denied" and detail "x"
// this gives "reading a source file: /a: Permission denied (x)".
std::string Status::Line() const {
    std::string text;
    if (!doing.empty()) text += doing + ": ";
    if (!path.empty()) text += path + ": ";
    text += description;
    return detail.empty() ? text : text + " (" + detail + ")";
}

std::string Status::Describe() const {
    // Unlike Line, doing is left out and the detail follows after a space without brackets:
    // "Permission denied: /a x".
    std::string text = path.empty() ? description : description + ": " + path;
    return detail.empty() ? text : text + " " + detail;
}

Status Status::AtPath(int error, const std::string& path, const std::string& what) {
    // The `what` text is stored as the detail, after the system's message.
    return Status{error, ErrorText(error), path, what, {}};
}

}  // namespace twinmere
