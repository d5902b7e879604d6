// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

// True when the stream goes to a terminal a person watches.
bool IsTerminal(std::FILE* stream);
