// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder held open by its descriptor, for the tree work above the seam.

#include <functional>
#include <memory>
#include <string>

#include "engine/open_folder.h"
#include "platform/tree_ops.h"
#include "platform/unique_fd.h"

namespace twinmere {

using StepHook = std::function<Status(const TreeStep& step)>;

// `fd` held as the folder named `shown`. With a hook, each folder entered
// from those entered from this one is first told to it as a step of a
// deletion (a test's way into the walk); the folder itself tells none.
Result<std::unique_ptr<OpenFolder>> HoldOpenFolder(Fd fd, std::string shown,
                                                   const StepHook* hook = nullptr);

}  // namespace twinmere
