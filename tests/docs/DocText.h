// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the documents are checked against: the programs' own words, read from
// the programs as a user runs them, and the documents' text as a reader sees it.

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

// Runs a program as a scheduler would, without a display, and returns what it printed.
ProgramRun RunProgram(const QString& program, const QStringList& arguments);

// A file of the source tree (README.md, packaging/man/mirat-read.1), as UTF-8.
QString SourceFile(const QString& path);

// The words of a man page as man shows them: requests and comments gone, font
// changes and escapes undone, the alternating-font macros' words joined as man
// joins them, every run of blanks and line ends one space.
QString ManPageText(const QString& roff);

// What a --help text names: every --long and -s option, the commands of its
// "Команды:" list, the lines of --targets, each exit code with its meaning, and
// each choice of values (hourly|daily|monthly).
QStringList LongOptions(const QString& help);
QStringList ShortOptions(const QString& help);
QStringList Commands(const QString& help);
QStringList TargetsForms(const QString& help);
QStringList ExitCodeLines(const QString& help);
QStringList ValueChoices(const QString& help);

// Whether text holds option as an option of its own (--modem is not in --modem-guard-ms).
bool NamesOption(const QString& text, const QString& option);
