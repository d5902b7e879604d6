// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/UsageError.h"
#include "store/ArchiveExport.h"
#include "store/StoreLocation.h"

#include <QIODevice>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <variant>

// mirat-read export --db X [--meter SERIAL|NAME]... --archive hourly|daily|monthly
//     [--from DATE[THH:MM[:SS][OFFSET]]] [--to ...] --format report|csv|json [--out FILE]
// Without --meter every meter of the store; the report takes exactly one.
struct ExportOptions {
    StoreLocation store;
    ExportRequest request;
    QString outFile; // empty: standard output
};

// Whether the command line's command is "export".
bool IsExportCommand(const QStringList& arguments);

std::variant<ExportOptions, UsageError> ParseExportOptions(const QStringList& arguments);

// Runs the export and gives the process's exit code: 0 done, 2 a refused
// command line, 5 a store that could not be read or a file that could not be
// written. The bytes go to `out` untouched (the report is Windows-1251).
int RunExportCommand(const QStringList& arguments, QIODevice& out, QTextStream& err);
