// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ConnectionSettings.h"
#include "link/LinkSession.h"

#include <QString>

#include <cstdint>

// The interface the settings choose: the serial line, Modbus TCP, or RTU frames through TCP.
inline LinkKind ChosenLinkKind(const ConnectionSettingsData& settings)
{
    if (settings.Type == 0) return LinkKind::Serial;
    return settings.RtuOverTcp ? LinkKind::RtuOverTcp : LinkKind::Tcp;
}

// The state every window and operation shares. One instance lives from
// start-up to exit and is handed to whoever needs it; all of it is touched on
// the user-interface thread only.
struct AppState {
    ConnectionSettingsData ConnectionSettings;
    QString ComPortName;

    // The connection to the instrument: its line or socket, the exchanges, the
    // gate that lets one operation run at a time.
    LinkSession Link;

    bool AbortRequested = false;

    // The interface, serial address and unit identifier the settings choose, handed to the link.
    void applyLinkSettings()
    {
        Link.setKind(ChosenLinkKind(ConnectionSettings));
        Link.setSerialAddress(static_cast<std::uint8_t>(ConnectionSettings.NetAddr & 0xFF));
        Link.setUnitId(static_cast<std::uint8_t>(ConnectionSettings.UnitId & 0xFF));
    }
};
