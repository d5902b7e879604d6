// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The computer's zone (TZ) for the length of a scope, and what it was after.
class TemporaryComputerZone {
public:
    explicit TemporaryComputerZone(const char* zone)
        : saved_(qgetenv("TZ"))
        , had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
    }
    ~TemporaryComputerZone()
    {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
    }
    TemporaryComputerZone(const TemporaryComputerZone&) = delete;
    TemporaryComputerZone& operator=(const TemporaryComputerZone&) = delete;

private:
    QByteArray saved_;
    bool had_;
};
