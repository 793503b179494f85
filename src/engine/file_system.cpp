/*
 * Builds a Status from an errno code, carrying the system's message for that code as its text.
 */
#include "engine/file_system.h"

#include <cstring>

namespace twinmere {

Status Status::FromErrno(int error) {
    return Status{error, std::strerror(error)};
}

Status Status::AtPath(int error, const std::string& path, const std::string& what) {
    // The path sits between bars, with what was being done after it.
    return Status{error, std::string(std::strerror(error)) + ": |" + path + "| " + what};
}

}  // namespace twinmere
