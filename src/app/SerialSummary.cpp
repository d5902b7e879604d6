// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SerialSummary.h"

#include <array>

namespace {

constexpr std::array<const char*, 5> ParityNames = { "Even", "Odd", "None", "Mark", "Space" };
constexpr std::array<const char*, 3> StopBitNames = { "1", "1.5", "2" };
constexpr int kNoParity = 2;
constexpr int kOneStopBit = 0;

// A negative or too-large index picks the fallback entry; for example a parity of 7 shows
// names[2], "None".
template <std::size_t N> const char* nameAt(const std::array<const char*, N>& names, int index, int fallback)
{
    return names[(index >= 0 && static_cast<std::size_t>(index) < N) ? static_cast<std::size_t>(index)
                                                                     : static_cast<std::size_t>(fallback)];
}

} // namespace

QString SerialLineSummary(const QString& portName, const ConnectionSettingsData& s)
{
    // The data bits are the index plus five (index 3 shows 8), summed in 64 bits so that no stored
    // value can overflow.
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(portName)
        .arg(s.Baudrate)
        .arg(static_cast<qint64>(s.Bits) + 5)
        .arg(QLatin1String(nameAt(ParityNames, s.Parity, kNoParity)))
        .arg(QLatin1String(nameAt(StopBitNames, s.StopBits, kOneStopBit)));
}
