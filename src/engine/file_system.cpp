#include "engine/file_system.h"

#include <cstring>

namespace twinmere {

Status Status::FromErrno(int error) {
    return Status{error, std::strerror(error)};
}

}  // namespace twinmere
