// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/disk_items.h"

namespace twinmere {

// Prefixes are checked in order, so "security.x" gives kPrivileged only when privileged and 0
// otherwise.
unsigned ExtendedAttributeKind(std::string_view name, bool privileged) {
    if (name.starts_with("user.")) return ExtendedAttributes::kUser;
    if (name == "system.posix_acl_access" || name == "system.posix_acl_default")
        return ExtendedAttributes::kAccessLists;
    if (privileged && (name.starts_with("trusted.") || name.starts_with("security.")))
        return ExtendedAttributes::kPrivileged;
    return 0;
}

ExtendedAttributes ExtendedAttributes::Only(unsigned wanted) const {
    ExtendedAttributes out;
    out.kinds = kinds & wanted;
    for (const auto& item : items)
        if (ExtendedAttributeKind(item.first, true) & out.kinds) out.items.push_back(item);
    return out;
}

}  // namespace twinmere
