// Reading any stored profile line never fails, and a line composed from any
// storable paths and choices reads back as what was composed.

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

    // Whatever the settings file holds, reading it as a line is safe.
    const ReadBack any = ReadProfileLine(stored);
    const std::string marker = MarkerOf(stored);
    if (any.mode.has_value() != (marker == "=>" || marker == "<=>" || marker == "+=>"))
        __builtin_trap();

    if (!IsStorablePath(p.source) || !IsStorablePath(p.target)) return 0;
    const std::string line = ComposeProfileLine(p);
    const ReadBack back = ReadProfileLine(line);
    const ProfileOptions expected =
        p.mode == Mode::Customize ? p.options : PresetOptions(p.mode, p.options);
    if (back.source != p.source || back.target != p.target || back.mode != p.mode ||
        back.options != expected || getword(line, 3) != OptionCode(p.options))
        __builtin_trap();
    return 0;
}
