#pragma once

#include "app/ConnectionSettings.h"
#include "link/LinkSession.h"

#include <QString>

#include <array>
#include <cstdint>

inline constexpr int kReplyDataSize = 90; // the largest register block read: 45 registers

// The state every window and operation shares. One instance lives from
// start-up to exit and is handed to whoever needs it; all of it is touched on
// the user-interface thread only.
struct AppState {
    ConnectionSettingsData ConnectionSettings;
    QString ComPortName;

    // The connection to the instrument, with the exchange buffers it owns.
    LinkSession Link;
    SerialLine& ComHandle = Link.serialLine(); // closed until the connection dialog opens it
    std::uint16_t& TransactionId = Link.transactionId();
    ExchangeGate& Exchange = Link.operationGate();
    LinkTiming& Timing = Link.timing();

    std::array<std::uint8_t, kReplyDataSize> ReplyData {};
    bool AbortRequested = false;

    // The interface and serial address the settings choose, handed to the link.
    void applyLinkSettings()
    {
        Link.setKind(ConnectionSettings.Type == 0 ? LinkKind::Serial : LinkKind::Tcp);
        Link.setSerialAddress(static_cast<std::uint8_t>(ConnectionSettings.NetAddr & 0xFF));
    }
};
