// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ClockEntry.h"

#include "text/IntegerText.h"

namespace {

// One row of the check. It holds the entry's text and the record's field as member pointers, the
// accepted range, the value put in when a number falls outside that range, and the message and
// widget named on refusal.
struct ClockField {
    const QString ClockEntry::*text;
    std::int16_t ClockData::*field;
    int lowest, highest, replacement;
    const char* refusal;
    const char* widget; // its edit in the window
};

} // namespace

EntryCheck<ClockData> CheckClockInput(const ClockEntry& entry, const ClockData& stored)
{
    static const ClockField fields[] = {
        { &ClockEntry::hour, &ClockData::Hour, 0, 23, 0, "Ошибка ввода часа", "Hour_Edit" },
        { &ClockEntry::minute, &ClockData::Minute, 0, 59, 0, "Ошибка ввода минут", "Min_Edit" },
        { &ClockEntry::second, &ClockData::Second, 0, 59, 0, "Ошибка ввода секунд", "Sec_Edit" },
        { &ClockEntry::day, &ClockData::Day, 0, 31, 1, "Ошибка ввода даты", "Day_Edit" },
        { &ClockEntry::month, &ClockData::Month, 0, 12, 1, "Ошибка ввода месяца", "Month_Edit" },
        { &ClockEntry::year, &ClockData::Year, 2000, 3000, 2014, "Ошибка ввода года", "Year_Edit" },
    };

    // Starts from the stored record. A refusal returns with the fields checked before it already
    // replaced, and the rest keep their stored values.
    EntryCheck<ClockData> check { stored, {}, nullptr };
    for (const ClockField& f : fields) {
        const std::optional<std::int32_t> number = StrToInt(entry.*f.text);
        if (!number) {
            check.refusal = QString::fromUtf8(f.refusal);
            check.field = f.widget;
            return check;
        }
        // Reduced to 16 bits first, so -1 is 65535 and out of every range.
        const int value = static_cast<std::uint16_t>(*number);
        // Out of range is not refused but replaced: hour 25 becomes 0, month 13 becomes 1, and
        // year 1999 becomes 2014.
        const int accepted = value >= f.lowest && value <= f.highest ? value : f.replacement;
        check.stored.*f.field = static_cast<std::int16_t>(accepted);
    }
    // Taken without any check, so no selection goes into the record as -1.
    check.stored.DayOfWeek = static_cast<std::int16_t>(entry.dayOfWeekIndex);
    return check;
}
