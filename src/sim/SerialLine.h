// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace sim {

struct OpenedLine {
    int fd = -1;
    // The pseudo-terminal's slave, held open by the simulator so the master never reports
    // a hang-up between two clients (which would wake the event loop without end).
    int heldOpenFd = -1;
    QString path;
    QString error;

    bool ok() const { return fd >= 0; }
};

// A new pseudo-terminal in raw mode; clients open `path`.
OpenedLine OpenPseudoTerminal();
// A serial device by name ("ttyUSB0" or a full path), raw 8N1 at `baudRate`.
OpenedLine OpenSerialDevice(const QString& name, int baudRate);

} // namespace sim
