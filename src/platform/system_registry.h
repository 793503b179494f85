// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry of this machine: the real one on Windows; elsewhere the
// read-only stand-in, filled from a system information program on PATH.

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/registry.h"

namespace twinmere::registry {

// The first of hardinfo2, hardinfo and kinfocenter found in `searchPaths`
// (the PATH when empty), as a full path; empty when none is there.
QString FindSysInfoProgram(const QStringList& searchPaths = {});

std::unique_ptr<Registry> SystemRegistry();

}  // namespace twinmere::registry
