#pragma once

#include "app/ConnectionSettings.h"
#include "link/ExchangeGate.h"
#include "link/LinkTiming.h"
#include "link/SerialLine.h"

#include <QString>

#include <array>
#include <cstdint>

inline constexpr int kFrameBufferSize = 256;
inline constexpr int kReplyDataSize = 90; // the largest register block read: 45 registers

// The state every window and operation shares. One instance lives from
// start-up to exit and is handed to whoever needs it; all of it is touched on
// the user-interface thread only.
struct AppState {
    ConnectionSettingsData ConnectionSettings;
    QString ComPortName;
    SerialLine ComHandle; // the serial port; closed until the connection dialog opens it

    std::array<std::uint8_t, kFrameBufferSize> TxFrame {};
    std::array<std::uint8_t, kFrameBufferSize> RxFrame {};
    std::int32_t TxLength = 0;
    std::int32_t RxLength = 0;
    std::array<std::uint8_t, kReplyDataSize> ReplyData {};

    std::uint16_t TransactionId = 0;
    bool ReplyReady = false;
    bool AbortRequested = false;

    ExchangeGate Exchange;
    LinkTiming Timing;
};
