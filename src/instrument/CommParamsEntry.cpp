// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/CommParamsEntry.h"

#include "text/IntegerText.h"
#include "text/IpAddressText.h"

namespace {

constexpr int kHighestNetworkNumber = 255;

} // namespace

EntryCheck<CommParams> CheckCommParamsInput(const CommParamsEntry& entry, const CommParams& stored)
{
    EntryCheck<CommParams> check { stored, {} };
    CommParams& p = check.stored;
    const auto refuse = [&check](const char* message) {
        check.refusal = QString::fromUtf8(message);
        return check;
    };

    const std::optional<std::int32_t> network = StrToInt(entry.networkNumber);
    if (!network) return refuse("Ошибка ввода сетевого номера");
    const auto networkNumber = static_cast<std::uint16_t>(*network);
    if (networkNumber > kHighestNetworkNumber) return refuse("Ошибка ввода сетевого номера");
    p.NetworkNumber = networkNumber;

    // The list indexes are small; the narrowing to the register fields cannot lose them.
    if (entry.speedIndex < 0) return refuse("Ошибка ввода скорости обмена");
    p.SpeedIndex = static_cast<std::uint8_t>(entry.speedIndex);
    if (entry.dataBitsIndex < 0) return refuse("Ошибка ввода числа бит данных");
    p.DataBitsIndex = static_cast<std::uint16_t>(entry.dataBitsIndex);
    if (entry.parityIndex < 0) return refuse("Ошибка ввода бита четности");
    p.ParityIndex = static_cast<std::uint16_t>(entry.parityIndex);
    if (entry.stopBitsIndex < 0) return refuse("Ошибка ввода числа стоп-бит");
    p.StopBitsIndex = static_cast<std::uint16_t>(entry.stopBitsIndex);

    const std::optional<std::int32_t> port = StrToInt(entry.tcpPort);
    if (!port) return refuse("Ошибка ввода номера порта");
    p.TcpPort = static_cast<std::uint16_t>(*port);

    if (!ParseIpAddress(entry.ipAddress, p.IpAddress)) return refuse("Ошибка ввода ip-адреса");

    if (entry.timeoutIndex < 0) return refuse("Ошибка ввода таймаута");
    p.TimeoutIndex = static_cast<std::uint8_t>(entry.timeoutIndex);
    return check;
}
