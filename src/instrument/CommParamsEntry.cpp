// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/CommParamsEntry.h"

#include "text/IntegerText.h"
#include "text/IpAddressText.h"

namespace {

// The limit is compared after the 16-bit narrowing. So 65536 (low bits 0) passes as 0, while 256
// is refused.
constexpr int kHighestNetworkNumber = 255;

} // namespace

EntryCheck<CommParams> CheckCommParamsInput(const CommParamsEntry& entry, const CommParams& stored)
{
    // Begins from the stored record, and each field is replaced only once its own check passes.
    // The first failure returns at once, with the earlier fields already replaced.
    EntryCheck<CommParams> check { stored, {}, nullptr };
    CommParams& p = check.stored;
    // Sets the message and the widget to focus, then returns the check. Every early return
    // therefore carries both.
    const auto refuse = [&check](const char* message, const char* field) {
        check.refusal = QString::fromUtf8(message);
        check.field = field;
        return check;
    };

    const std::optional<std::int32_t> network = StrToInt(entry.networkNumber);
    if (!network) return refuse("Ошибка ввода сетевого номера", "Edit3");
    const auto networkNumber = static_cast<std::uint16_t>(*network);
    if (networkNumber > kHighestNetworkNumber) return refuse("Ошибка ввода сетевого номера", "Edit3");
    p.NetworkNumber = networkNumber;

    // The list indexes are small; the narrowing to the register fields cannot lose them.
    if (entry.speedIndex < 0) return refuse("Ошибка ввода скорости обмена", "ComboBox2");
    p.SpeedIndex = static_cast<std::uint8_t>(entry.speedIndex);
    if (entry.dataBitsIndex < 0) return refuse("Ошибка ввода числа бит данных", "ComboBox3");
    p.DataBitsIndex = static_cast<std::uint16_t>(entry.dataBitsIndex);
    if (entry.parityIndex < 0) return refuse("Ошибка ввода бита четности", "ComboBox4");
    p.ParityIndex = static_cast<std::uint16_t>(entry.parityIndex);
    if (entry.stopBitsIndex < 0) return refuse("Ошибка ввода числа стоп-бит", "ComboBox5");
    p.StopBitsIndex = static_cast<std::uint16_t>(entry.stopBitsIndex);

    const std::optional<std::int32_t> port = StrToInt(entry.tcpPort);
    if (!port) return refuse("Ошибка ввода номера порта", "Edit2");
    // The port gets no range check. 70000 is stored as its low 16 bits, 4464.
    p.TcpPort = static_cast<std::uint16_t>(*port);

    if (!ParseIpAddress(entry.ipAddress, p.IpAddress)) return refuse("Ошибка ввода ip-адреса", "Edit1");

    // The time-out is checked last, although it shares register 0x0001 with the speed. So a
    // missing time-out is reported only after every other field has passed.
    if (entry.timeoutIndex < 0) return refuse("Ошибка ввода таймаута", "ComboBox13");
    p.TimeoutIndex = static_cast<std::uint8_t>(entry.timeoutIndex);
    return check;
}
