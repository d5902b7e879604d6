// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt sets the C library's locale from the environment when the application
// object is made. The reports, the exports and everything printed for programs
// are formatted with printf's conversions and must keep "." whatever the
// locale; the operator's own texts take the separator from QLocale instead.
// Both programs call this right after making their application object.
void KeepPrintfNumbersInC();
