// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The licence the programs are published under (COPYING), as their --version
// and the about box name it. GPL because the window links Qt Charts, which Qt
// publishes under the GPL version 3.
inline constexpr char kLicenceSpdx[] = "GPL-3.0-or-later";

// What --version prints under the program's name and version.
inline constexpr char kLicenceVersionLines[]
    = "Лицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
      "Это свободная программа: её можно изменять и распространять.\n"
      "Гарантий нет в той мере, в какой это допускает закон.\n";
