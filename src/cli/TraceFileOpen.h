// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <variant>

// Opens --trace-file for appending: a regular file, or a new one made in its
// folder. Never through a symbolic link, never on a device, a FIFO or a socket,
// and never waiting for a FIFO's reader: those are refused with the reason.
std::variant<std::unique_ptr<QFile>, QString> OpenTraceFile(const QString& path);
