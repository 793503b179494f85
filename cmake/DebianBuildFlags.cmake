# SPDX-License-Identifier: GPL-3.0-or-later
# A package build takes Debian's build flags from dpkg-buildflags, with every
# hardening feature on: fortified string and memory functions, the stack
# protector, read-only relocations and immediate binding. They go before the
# project's own flags, so the build type's optimisation level still applies.

option(TWINMERE_DEBIAN_BUILD_FLAGS "Build with Debian's hardening build flags (for the package)" OFF)

if(TWINMERE_DEBIAN_BUILD_FLAGS)
    find_program(TWINMERE_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        # Run in the source folder: the flags map it to "." in debug information.
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${TWINMERE_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE debian_${kind}
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    # CMake reads no CPPFLAGS: the preprocessor's flags go with the compiler's.
    set(CMAKE_CXX_FLAGS "${debian_CPPFLAGS} ${debian_CXXFLAGS} ${CMAKE_CXX_FLAGS}")
    set(CMAKE_EXE_LINKER_FLAGS "${debian_LDFLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
    set(CMAKE_SHARED_LINKER_FLAGS "${debian_LDFLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")
    set(CMAKE_MODULE_LINKER_FLAGS "${debian_LDFLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")
    message(STATUS "Debian build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
endif()
