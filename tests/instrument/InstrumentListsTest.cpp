// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/InstrumentLists.h"
#include "instrument/NameTables.h"
#include "instrument/ShownFields.h"

#include <gtest/gtest.h>

// The one table of the instrument's list items, against the texts the window
// has always shown, one item for each value its register may select.

namespace {

// One row of the list table: a label for the test name, the accessor that returns the list under
// test, the texts it must equal item by item, and the size constant it must match.
struct ListCase {
    const char* name;
    const QStringList& (*items)();
    QStringList expected;
    // Compared with the item count, so empty items that pad a list count toward this range.
    int registerRange; // ListSizes: the values a read may select, empty items included
};

// Lets gtest name a failing row by its label instead of dumping the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

// Gives the decimal texts from first to last inclusive; Numbers(2, 32) yields 31 items, "2"
// through "32", and an empty list when first is above last.
QStringList Numbers(int first, int last)
{
    QStringList items;
    for (int n = first; n <= last; ++n)
        items << QString::number(n);
    return items;
}

class InstrumentListItems : public ::testing::TestWithParam<ListCase> { };

// Each row is checked three ways: the exact texts in order, the item count against the register
// range, and that indices just outside the list give an empty text. For example, DaysOfWeek has
// eight items, the last one empty, so ListSizes::DayOfWeek must be 8.
TEST_P(InstrumentListItems, AreTheWindowsTextsOneForEachRegisterValue)
{
    const ListCase& c = GetParam();
    EXPECT_EQ(c.items(), c.expected);
    EXPECT_EQ(c.items().size(), c.registerRange);
    // A value past the items selects nothing, whatever the register says.
    EXPECT_EQ(InstrumentLists::ItemText(c.items(), static_cast<int>(c.items().size())), QString());
    EXPECT_EQ(InstrumentLists::ItemText(c.items(), -1), QString());
}

using namespace InstrumentLists;

// The empty strings in DaysOfWeek, Diameters and Sensitivities are real items that count toward
// the register range, so removing one breaks the size check. The lambda names each instance after
// its label, so a failure shows which list it came from.
INSTANTIATE_TEST_SUITE_P(Lists, InstrumentListItems,
    ::testing::Values(ListCase { "DaysOfWeek", DaysOfWeek,
                          { "Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "" },
                          ListSizes::DayOfWeek },
        ListCase { "Speeds", Speeds, { "1200", "2400", "4800", "9600", "19200", "38400" }, ListSizes::Speed },
        ListCase { "DataBits", DataBits, { "8" }, ListSizes::DataBits },
        ListCase { "Parities", Parities, { "Нет", "Нечет", "Чет", "Маркер", "Пробел" }, ListSizes::Parity },
        ListCase { "StopBits", StopBits, { "1", "2" }, ListSizes::StopBits },
        ListCase { "Timeouts", Timeouts, { "5 мс", "10 мс", "15 мс", "20 мс", "25 мс", "50 мс", "100 мс" },
            ListSizes::Timeout },
        ListCase { "DigitCounts", DigitCounts, { "0", "1", "2" }, ListSizes::DigitCount },
        ListCase { "Diameters", Diameters,
            { "32", "40", "50", "80", "100", "150", "200", "250", "300", "400", "500", "600", "700", "800", "900",
                "1000", "1200", "", "" },
            ListSizes::Diameter },
        ListCase { "Divisions", Divisions, Numbers(2, 32), ListSizes::Division },
        ListCase { "Channels", Channels, { "1", "2" }, ListSizes::Channels },
        ListCase { "CaptureCycles", CaptureCycles, Numbers(0, 10), ListSizes::CaptureCycles },
        ListCase { "ProbePulses", ProbePulses, { "18 В", "35 В" }, ListSizes::ProbePulse },
        ListCase {
            "Sensitivities", Sensitivities, { "12 мВ", "7 мВ", "4 мВ", "2 мВ", "", "", "" }, ListSizes::Sensitivity },
        ListCase { "DisplayOff", DisplayOff,
            { "Никогда", "Через 5 минут", "Через 10 минут", "Через 15 минут", "Через 30 минут", "Через 60 минут" },
            ListSizes::DisplayOff }),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// The report's name lists are compared with the lists above. ProbePulseNames equals its list
// exactly. SensitivityNames keeps only the four non-empty texts, without the three empty items.
// DisplayOffNames spells its fifth text differently from the list item.
TEST(ConfigReportNames, AreTheListsItemsButTheReportsOwnSpelling)
{
    EXPECT_EQ(ProbePulseNames(), ProbePulses());
    EXPECT_EQ(SensitivityNames(), (QStringList { "12 мВ", "7 мВ", "4 мВ", "2 мВ" }));
    EXPECT_EQ(DisplayOffNames(),
        (QStringList {
            "Никогда", "Через 5 минут", "Через 10 минут", "Через 15 минут", "Через 30 миунт", "Через 60 минут" }));
}

} // namespace
