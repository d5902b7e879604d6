// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ProgramWindows.h"
#include "sim/Simulator.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// How the program reaches the simulated instrument: Modbus TCP on 127.0.0.1,
// or RTU frames (address 1) on a pseudo-terminal, straight or through the
// simulated modem.
enum class SimulatorLink { Tcp, Pty, PtyThroughModem };

inline std::string SimulatorLinkName(SimulatorLink link)
{
    switch (link) {
    case SimulatorLink::Tcp:
        return "Tcp";
    case SimulatorLink::Pty:
        return "Pty";
    case SimulatorLink::PtyThroughModem:
        return "PtyThroughModem";
    }
    return "Unknown";
}

// A modem's guard time short enough for a quick suite: the silence the link
// keeps around "+++" outlasts the simulated modem's guard by a safe margin.
// A real modem wants a second, as the link's own timing gives it.
inline constexpr int kShortModemGuardMs = 30;
inline constexpr int kShortHangUpPauseMs = 60;

inline void UseShortModemGuard(AppState& state, sim::Simulator& simulator)
{
    LinkTiming timing = state.Link.timing();
    timing.modemHangupPauseMs = kShortHangUpPauseMs;
    state.Link.setTiming(timing);
    simulator.modemSettings().guardTimeMs = kShortModemGuardMs;
}

inline void PrintTo(SimulatorLink link, std::ostream* out)
{
    *out << SimulatorLinkName(link);
}

// Starts `simulator` on `link` and opens the program's windows connected to
// it, as the operator connects them. Null, after a failed check, when either
// does not come up.
inline std::unique_ptr<ProgramWindows> ConnectToSimulator(
    AppState& state, sim::Simulator& simulator, SimulatorLink link, const QString& startupDirectory)
{
    std::unique_ptr<ProgramWindows> windows;
    if (link == SimulatorLink::Tcp) {
        const quint16 port = simulator.startTcp();
        if (port == 0) {
            ADD_FAILURE() << "the simulator does not listen on TCP";
            return nullptr;
        }
        windows = std::make_unique<ProgramWindows>(state, startupDirectory, QStringList {});
        windows->connectTcp(QStringLiteral("127.0.0.1"), port);
        RunEventsUntil([&] { return windows->connectedMenu(); }, 3000);
    } else {
        const bool modem = link == SimulatorLink::PtyThroughModem;
        const QString path = simulator.startRtuOnPty(1, modem);
        if (path.isEmpty()) {
            ADD_FAILURE() << "the simulator has no pseudo-terminal";
            return nullptr;
        }
        windows = std::make_unique<ProgramWindows>(state, startupDirectory, QStringList { path });
        windows->connectSerial(0, modem, QStringLiteral("1"));
    }
    if (!windows->connectedMenu()) {
        ADD_FAILURE() << "the window did not connect over " << SimulatorLinkName(link);
        return nullptr;
    }
    return windows;
}
