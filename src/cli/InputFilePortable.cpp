// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an input file where a stop signal cannot wake a blocked read: a
// plain read through Qt. Built where InputFilePosix.cpp is not.
#include "cli/InputFile.h"

#include <QtGlobal>

#ifndef Q_OS_UNIX

#include <QFile>

InputFileRead ReadInputFile(const QString& path, qint64 cap)
{
    InputFileRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return { InputFileRead::Outcome::Failed, {}, file.errorString() };
    // The cap holds while reading: a pipe or a device tells no size and may never end.
    while (result.bytes.size() <= cap) {
        const QByteArray chunk = file.read(cap + 1 - result.bytes.size());
        if (chunk.isEmpty()) break;
        result.bytes += chunk;
    }
    if (result.bytes.size() > cap) return { InputFileRead::Outcome::TooLarge, {}, {} };
    if (file.error() != QFileDevice::NoError) return { InputFileRead::Outcome::Failed, {}, file.errorString() };
    return result;
}

#endif // !Q_OS_UNIX
