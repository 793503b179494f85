// SPDX-License-Identifier: GPL-3.0-or-later
// Reading any stored profile line never fails and stores back exactly what
// was read; a profile composed from any storable paths and choices reads back
// as what was composed.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/fields.h"
#include "model/profile.h"

using namespace twinmere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Profile p;
    p.source = in.ConsumeRandomLengthString(4096);
    p.target = in.ConsumeRandomLengthString(4096);
    p.mode = in.PickValueInArray({Mode::Backup, Mode::Synchronize, Mode::Customize});
    for (bool& second : p.options.second)
        second = in.ConsumeBool();
    const std::string stored = in.ConsumeRemainingBytesAsString();

    // Whatever the settings file holds, reading it as a profile is safe, a
    // run uses its code as stored, and writing it back gives the same text.
    const Profile any = ProfileFromLine(stored);
    const std::string marker = MarkerOf(stored);
    if (any.mode.has_value() != (marker == "=>" || marker == "<=>" || marker == "+=>"))
        __builtin_trap();
    if (any.options != ReadOptionCode(FieldOf(stored, 3)) || ProfileLine(any) != stored)
        __builtin_trap();

    if (!IsStorablePath(p.source) || !IsStorablePath(p.target)) return 0;
    const std::string line = ProfileLine(p);
    const Profile back = ProfileFromLine(line);
    const ProfileOptions shown =
        p.mode == Mode::Customize ? p.options : PresetOptions(*p.mode, p.options);
    if (back.source != p.source || back.target != p.target || back.mode != p.mode ||
        back.options != p.options || OptionsShownFor(back) != shown ||
        FieldOf(line, 3) != OptionCode(p.options))
        __builtin_trap();
    return 0;
}
