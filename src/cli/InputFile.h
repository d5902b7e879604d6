// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What reading a file named on the command line (--targets, --settings) gave.
struct InputFileRead {
    enum class Outcome {
        Read,
        TooLarge, // more than the cap: a pipe or a device (/dev/zero) may never end
        Failed, // reason: the system's
        Stopped, // a stop signal came while the file was waited for
    };
    Outcome outcome = Outcome::Read;
    QByteArray bytes; // all of it, when read
    QString reason;
};

// Reads the whole of `path`, at most `cap` bytes: a file, a pipe (`<(…)`,
// /dev/stdin), a FIFO or a device. A FIFO that nobody writes to yet, or a pipe
// that says nothing, is waited for as long as it takes, but a stop signal
// (Ctrl-C, SIGTERM) ends the wait: the program is not running its event loop yet.
InputFileRead ReadInputFile(const QString& path, qint64 cap);
