// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as text: load, save over it, and save again.
#include "FuzzCheck.h"

#include "app/IniFile.h"
#include "app/Settings.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {
constexpr const char* kSections[] = { "Communication", "Serial", "Ethernet" };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ConnectionSettingsData loaded;
    LoadSettingsFromText(loaded, text);
    const std::string first = SettingsTextAfterSave(loaded, text);

    // What was saved loads as the same settings, and saving them again changes no byte.
    ConnectionSettingsData reloaded;
    LoadSettingsFromText(reloaded, first);
    FUZZ_REQUIRE(reloaded == loaded);
    FUZZ_REQUIRE(SettingsTextAfterSave(loaded, first) == first);

    // No byte-order mark written back, and a save never adds a section that was there.
    FUZZ_REQUIRE(!std::string_view(first).starts_with("\xEF\xBB\xBF"));
    const IniFile before = IniFile::parse(text);
    const IniFile after = IniFile::parse(first);
    for (const char* section : kSections)
        FUZZ_REQUIRE(after.headerCount(section) == std::max<std::size_t>(before.headerCount(section), 1));
    return 0;
}
