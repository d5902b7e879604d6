// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What `mirat-read --help` prints: commands, options, the --targets lines and the exit codes.
QString HelpText();
