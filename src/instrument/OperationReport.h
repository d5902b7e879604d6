// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where an operation on the instrument tells how it goes: the window shows
// the status in panel 1 and the message in a box; the command line writes them
// to its error stream.
class OperationReport {
public:
    virtual ~OperationReport() = default;
    // The running operation and its outcome ("Чтение данных", "Данные считаны").
    virtual void status(const QString& text) = 0;
    // A message the operator must acknowledge ("Устройство не отвечает!").
    virtual void message(const QString& text) = 0;
};
