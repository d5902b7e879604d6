// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ReadOptions.h"
#include "cli/UsageError.h"

#include <QStringList>

#include <variant>

// Checks the whole command line (the arguments after the program's name),
// reading the --settings and --targets files, before any line, socket or
// folder is opened. The first refusal names its option.
std::variant<ReadOptions, UsageError> ParseReadOptions(const QStringList& arguments);

// Whether the reading's option takes a value ("--tcp", "--out"): the word after it is not a command.
bool ReadOptionTakesValue(const QString& option);

// Whether the first word that is no option (nor an option's value) is
// `command`; `valueOptions` are the command's own options with a value. The
// help covers every command, so --help is never a subcommand's.
bool IsSubcommand(const QStringList& arguments, const QString& command, const QStringList& valueOptions);

// The words of a subcommand's command line: its options with a value (each
// once, `repeatable` as often as given, every value kept in order), its flags
// (each once), and the command's own word once; anything else is refused.
struct SubcommandWords {
    QMap<QString, QString> values; // the value of each option given, the last for `repeatable`
    QStringList repeated; // every value of `repeatable`
    QSet<QString> flags;
};
std::optional<UsageError> SplitSubcommand(const QStringList& arguments, const QString& command,
    const QStringList& valueOptions, const QStringList& flags, SubcommandWords& words, const QString& repeatable = {});
