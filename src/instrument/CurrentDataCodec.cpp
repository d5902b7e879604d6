// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/CurrentData.h"

#include "link/BigEndian.h"

CurrentData DecodeCurrentData(std::span<const std::uint8_t> bytes)
{
    CurrentData data;
    // At most four status bytes are copied, stopping at the span's end, so a short reply leaves
    // the remaining flags zero.
    for (std::size_t i = 0; i < data.StatusFlags.size() && i < bytes.size(); ++i)
        data.StatusFlags[i] = bytes[i];
    // The offsets are byte positions in the 90-byte block; the bytes between the fields taken here
    // (8-11, 14-17, 20-33, 66-73) are not decoded.
    data.FlowRate = BigEndian::f32(bytes, 4);
    data.ForwardDecimals = BigEndian::u16(bytes, 12);
    data.ReverseDecimals = BigEndian::u16(bytes, 18);
    data.ForwardTotal = BigEndian::u64(bytes, 34);
    data.ReverseTotal = BigEndian::u64(bytes, 42);
    data.WorkTime = BigEndian::u32(bytes, 50);
    data.RunTime = BigEndian::u32(bytes, 54);
    data.SerialNumber = BigEndian::u16(bytes, 58);
    // Each count is read as 16 bits and widened into the signed 32-bit field that recordsText and
    // the readable flags use.
    data.HourRecordCount = BigEndian::u16(bytes, 60);
    data.DayRecordCount = BigEndian::u16(bytes, 62);
    data.MonthRecordCount = BigEndian::u16(bytes, 64);
    // The clock fields come in register order, second through year. CurTime.DayOfWeek is never set
    // here and stays 0.
    data.CurTime.Second = BigEndian::i16(bytes, 74);
    data.CurTime.Minute = BigEndian::i16(bytes, 76);
    data.CurTime.Hour = BigEndian::i16(bytes, 78);
    data.CurTime.Day = BigEndian::i16(bytes, 80);
    data.CurTime.Month = BigEndian::i16(bytes, 82);
    data.CurTime.Year = BigEndian::i16(bytes, 84);
    // Pressure occupies bytes 86-89, the last four of the 90-byte block.
    data.Pressure = BigEndian::f32(bytes, 86);
    return data;
}
