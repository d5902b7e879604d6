// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Why the command line was refused. The option it names leads the text, so a
// script's author sees at once which argument to mend.
enum class UsageProblem {
    UnknownOption,
    MissingValue,
    NotANumber,
    OutOfRange,
    UnknownChoice,
    BadHost,
    BadDialNumber,
    BadName,
    DuplicateName,
    MissingCommand,
    UnknownCommand,
    UnexpectedArgument,
    Repeated,
    NotForCommand, // detail: the command that does not take it
    ConflictsWith, // detail: the other option
    NoConnection,
    NeedsSerialDevice, // the settings file names its port only by its place in the window's list
    NeedsModemNumber,
    FileUnreadable, // detail: the system's reason
    MissingTargetConnection, // a --targets line without tcp: or serial:
    UnexpectedTargetField, // value: the field
    BadTargetField, // value: a "key=value" field of a --targets line; detail: why it is refused
    NoMeters,
    ControlCharacter, // value: what was given; a line end, a tab, NUL, ESC, ...
    BadStore, // detail: the store's own refusal of its address, never with a password
    BadMqtt, // detail: the whole text, never with the URL or a password
    NeedsMqtt, // an option that only means something with --mqtt
    NeedsMqtts, // --mqtt-ca without TLS
    NeedsStore, // an option that only means something with --db
    NeedsRetry, // --retry-delay without --retry
    NeedsSetNow, // clock --if-off-by without --set-now
    NotADate, // value: what was given instead of YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM]
    DatesReversed, // detail: the other date option
    ReportNeedsOneMeter, // the window's report names one meter: --meter once
    BadTimeZone, // value: what was given instead of a zone's name
    // Fleet runs.
    BadShard, // value: what was given instead of K/N
    NeedsTargets, // an option for a --targets run given without one
    // Not a refusal: a stop signal came while a --targets or --settings file was
    // waited for (a FIFO nobody writes to); the program ends as stopped.
    StoppedWhileReading, // value: the file
};

struct UsageError {
    UsageProblem problem = UsageProblem::UnknownOption;
    QString option; // "--baud", "archive", "--targets"; empty for the command line as a whole
    QString value; // what was given, when there was something
    QString detail; // range, choices, the other option or the system's reason
    int line = 0; // line of a --targets or --settings file, from 1

    bool operator==(const UsageError&) const = default;
};

inline UsageError Refusal(
    UsageProblem problem, const QString& option, const QString& value = {}, const QString& detail = {}, int line = 0)
{
    UsageError error;
    error.problem = problem;
    error.option = option;
    error.value = value;
    error.detail = detail;
    error.line = line;
    return error;
}

// The operator's text: "--baud: ожидается целое число 1..4000000, дано «abc»".
QString UsageErrorText(const UsageError& error);
