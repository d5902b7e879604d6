// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QThread>

#include <memory>

// The simulated instrument on a thread of its own, listening on TCP and on a
// pseudo-terminal, so that the bare loops may block while it answers.
class SimulatorThread {
public:
    explicit SimulatorThread(int hourlyRecords);
    ~SimulatorThread();

    bool started() const { return port_ != 0 && !ptyPath_.isEmpty(); }
    quint16 tcpPort() const { return port_; }
    QString ptyPath() const { return ptyPath_; }

private:
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
    QString ptyPath_;
};
