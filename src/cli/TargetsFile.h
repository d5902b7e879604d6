// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ReadOptions.h"
#include "cli/UsageError.h"

#include <QString>

#include <variant>
#include <vector>

// The meters of a --targets file, one a line:
//   name,tcp:HOST[:PORT]
//   name,serial:DEVICE[,baud[,address]][,modem:NUMBER]
// then any "key=value" fields (MeterFields.h): name,tcp:HOST,tz=Europe/Moscow,site=north
// Blank lines and lines starting with "#" are skipped. Every meter starts
// from `defaults` (the line options of the command line), so a line names
// only what differs. Each meter's position counts the meters before it, from 0.
std::variant<std::vector<MeterTarget>, UsageError> ParseTargets(const QString& text, const MeterTarget& defaults);
