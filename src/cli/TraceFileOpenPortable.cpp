// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the trace file where the open cannot refuse a link or a pipe by
// itself: they are looked for just before. Built where TraceFileOpenPosix.cpp
// is not.
#include "cli/TraceFileOpen.h"

#include <QtGlobal>

#ifndef Q_OS_UNIX

#include "text/FileReplace.h"

#include <filesystem>
#include <system_error>

std::variant<std::unique_ptr<QFile>, QString> OpenTraceFile(const QString& path)
{
    std::error_code ignored;
    const auto existing = std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), ignored);
    if (const QString refusal = NotAFileText(existing.type()); !refusal.isEmpty()) return refusal;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return file->errorString();
    return file;
}

#endif // !Q_OS_UNIX
