// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/Instrument.h"
#include "sim/RequestHandler.h"

#include <gtest/gtest.h>

#include <cctype>

#include <QTemporaryDir>

using namespace simtest;

namespace {

// When parsing fails, the EXPECT records the error and an empty Scenario is returned, so the test
// goes on and fails on its own checks.
sim::Scenario Parsed(const char* json)
{
    QString error;
    auto scenario = sim::ParseScenario(QByteArray(json), &error);
    EXPECT_TRUE(scenario) << error.toStdString();
    return scenario ? std::move(*scenario) : sim::Scenario {};
}

// Sends a bare PDU written as hex, with no address or CRC.
QByteArray Ask(sim::Instrument& instrument, const char* request)
{
    return sim::HandleRequest(instrument, Hex(request));
}

TEST(Scenario, SetsRegistersRecordsAndClock)
{
    sim::Scenario scenario = Parsed(R"({
        "base": "empty",
        "clock": {"start": "2014-03-05T07:08:09", "running": false},
        "holding": {"0x0021": 777, "0x000F": {"float": 1.5}, "0x0024": {"float": 16}},
        "input": {"0x1002": {"float": 12.5}, "0x1011": {"u64": "4294967296"}, "0x1019": {"u32": 3600}, "4102": 1},
        "archives": {
            "hourly": [
                {"hour": 13, "day": 5, "month": 3, "year": 2009, "forward": 456, "workTime": 0},
                "0E050309 04D2 0002 0000000000000315 0000000000000000 00000E10 00 000000 40600000 00000000"
            ],
            "monthly": [{"hour": 0, "year": 9}]
        }
    })");
    sim::Instrument instrument(scenario.instrument, [] { return qint64(0); });
    // 777 = 0x0309. Floats are big-endian IEEE 754 across two registers: 1.5 is 3FC00000 and 16 is
    // 41800000.
    EXPECT_EQ(Ask(instrument, "03 0021 0001"), Hex("03 02 0309"));
    EXPECT_EQ(Ask(instrument, "03 000F 0002"), Hex("03 04 3FC00000"));
    EXPECT_EQ(Ask(instrument, "03 0024 0002"), Hex("03 04 41800000"));
    // 2014-03-05 07:08:09 gives seconds 9, minutes 8, hour 7, day 5, weekday 3, month 3 and year
    // 0x07DE. The date is a Wednesday, so weekdays count from Monday = 1, as the Tuesday = 2 in
    // the handler tests also shows.
    EXPECT_EQ(Ask(instrument, "03 0008 0007"), Hex("03 0E 0009 0008 0007 0005 0003 0003 07DE"));
    EXPECT_EQ(Ask(instrument, "04 1002 0002"), Hex("04 04 41480000"));
    // The key "4102" is decimal for 0x1006, so addresses may be written in either base.
    EXPECT_EQ(Ask(instrument, "04 1006 0001"), Hex("04 02 0001"));
    // 4294967296 = 2^32, given as a string for u64, fills four registers as 0000000100000000.
    EXPECT_EQ(Ask(instrument, "04 1011 0004"), Hex("04 08 0000000100000000"));
    EXPECT_EQ(Ask(instrument, "04 1019 0002"), Hex("04 04 00000E10"));
    // The serial number 777 is followed by the record counts: 2 hourly, 0 daily and 1 monthly.
    EXPECT_EQ(Ask(instrument, "04 101D 0004"), Hex("04 08 0309 0002 0000 0001")) << "serial number and counts follow";

    const QByteArray first = Ask(instrument, "46 0000");
    ASSERT_EQ(first.size(), 43);
    // The record built from fields starts with hour 13 = 0x0D, day 5, month 3 and year 2009 stored
    // as 09. Forward 456 = 0x1C8 sits at reply offset 11, which is record offset 8.
    EXPECT_EQ(first.mid(3, 4), Hex("0D050309"));
    EXPECT_EQ(first.mid(11, 8), Hex("00000000000001C8"));
    // A record given as a hex string is stored byte for byte.
    EXPECT_EQ(Ask(instrument, "46 0001").mid(3),
        Hex("0E050309 04D2 0002 0000000000000315 0000000000000000 00000E10 00 000000 40600000 00000000"));
    EXPECT_EQ(Ask(instrument, "47 0000"), Hex("C7 02")) << "an archive the scenario leaves empty has no records";
}

TEST(Scenario, InputRegistersItNamesStayWhileTheDataRuns)
{
    // 16384 = 0x4000.
    sim::Scenario scenario = Parsed(R"({"input": {"0x101E": 0, "0x1000": 16384}})");
    auto nowMs = std::make_shared<qint64>(0);
    sim::Instrument instrument(scenario.instrument, [nowMs] { return *nowMs; });
    const QByteArray total = Ask(instrument, "04 1011 0004");
    *nowMs += 3'600'000;
    // An hour later, the registers the scenario named keep their values.
    EXPECT_EQ(Ask(instrument, "04 101E 0001"), Hex("04 02 0000")) << "a record count of 0, as set";
    EXPECT_EQ(Ask(instrument, "04 1000 0001"), Hex("04 02 4000")) << "no signal, as set";
    EXPECT_NE(Ask(instrument, "04 1011 0004"), total) << "what it does not name still moves";
}

TEST(Scenario, SetsFaultsModemAndLine)
{
    const sim::Scenario scenario = Parsed(R"({
        "faults": {"exceptionFunction": 4, "exceptionCode": 6, "corruptCrcEvery": 3, "dropEvery": 4, "replyDelayMs": 50,
                   "tcpSplitPauseMs": 20, "wrongTransactionIdEvery": 2, "wrongUnitIdEvery": 5, "wrongLengthEvery": 7,
                   "closeAfterRequests": 9},
        "modem": {"answer": "BUSY", "echo": false, "guardTimeMs": 100},
        "rtu": {"address": 17, "silenceGapMs": 30}
    })");
    const sim::FaultPlan& f = scenario.faults;
    EXPECT_EQ(f.exceptionFunction, 4);
    EXPECT_EQ(f.exceptionCode, 6);
    EXPECT_EQ((std::vector<int> { f.corruptCrcEvery, f.dropEvery, f.replyDelayMs, f.tcpSplitPauseMs,
                  f.wrongTransactionIdEvery, f.wrongUnitIdEvery, f.wrongLengthEvery, f.closeAfterRequests }),
        (std::vector<int> { 3, 4, 50, 20, 2, 5, 7, 9 }));
    EXPECT_EQ(scenario.modem.dialAnswer, QStringLiteral("BUSY"));
    EXPECT_FALSE(scenario.modem.echoDialCommand);
    EXPECT_EQ(scenario.modem.guardTimeMs, 100);
    // The "rtu" address lands in holding register 0, the network address.
    EXPECT_EQ(scenario.instrument.holding[0], 17);
    EXPECT_EQ(scenario.silenceGapMs, 30);
}

TEST(Scenario, SetsFleetGatewayArchivesAndMixedFaults)
{
    const sim::Scenario scenario = Parsed(R"({
        "clock": {"start": "2024-05-14T10:20:30"},
        "meters": 5, "gateway": "1-3,7", "growHourlyMs": 500,
        "archiveCapacity": {"hourly": 100}, "archiveRecords": {"hourly": 1300, "daily": 10},
        "faults": {"lateEvery": 2, "lateMs": 700, "splitEvery": 3, "splitAt": 9, "splitPauseMs": 40,
                   "faultRate": 0.05, "seed": "18446744073709551615", "unavailableUnits": [3, 9]}
    })");
    EXPECT_EQ(scenario.fleetSize, 5);
    // "1-3,7" is inclusive ranges and single units, separated by commas.
    EXPECT_EQ(scenario.gatewayUnits, (std::vector<std::uint8_t> { 1, 2, 3, 7 }));
    EXPECT_EQ(scenario.growHourlyMs, 500);
    // The object form sets only the named archives and leaves the others at 0. A bare number sets
    // all three, as `plain` shows below.
    EXPECT_EQ(scenario.instrument.archiveCapacity, (std::array<int, 3> { 100, 0, 0 }));
    EXPECT_EQ(scenario.instrument.archives[0].size(), 1300u);
    EXPECT_EQ(scenario.instrument.archives[1].size(), 10u);
    // The monthly archive, which is not named in archiveRecords, keeps the built-in record count.
    EXPECT_EQ(scenario.instrument.archives[2].size(), std::size_t(sim::kBuiltInMonthlyRecords));
    const sim::FaultPlan& f = scenario.faults;
    // "splitPauseMs" is stored in tcpSplitPauseMs.
    EXPECT_EQ((std::vector<int> { f.lateEvery, f.lateMs, f.splitEvery, f.splitAt, f.tcpSplitPauseMs }),
        (std::vector<int> { 2, 700, 3, 9, 40 }));
    EXPECT_EQ(f.faultRate, 0.05);
    // The seed is 2^64 − 1, given as a decimal string.
    EXPECT_EQ(f.seed, 18446744073709551615ULL);
    EXPECT_EQ(f.unavailableUnits.count(), 2u);
    EXPECT_TRUE(f.unavailableUnits.test(3) && f.unavailableUnits.test(9));

    const sim::Scenario plain = Parsed(R"({"archiveCapacity": 7, "gateway": [9, 4]})");
    EXPECT_EQ(plain.instrument.archiveCapacity, (std::array<int, 3> { 7, 7, 7 }));
    EXPECT_EQ(plain.gatewayUnits, (std::vector<std::uint8_t> { 9, 4 })) << "in the order given";
    EXPECT_EQ(plain.fleetSize, 1);
}

TEST(Scenario, LoadsFromAFile)
{
    // The directory and its file are removed when `dir` goes out of scope.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("meter.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"holding": {"0x0021": 42}})");
    file.close();
    QString error;
    const auto scenario = sim::LoadScenario(file.fileName(), &error);
    ASSERT_TRUE(scenario) << error.toStdString();
    EXPECT_EQ(scenario->instrument.holding[0x21], 42);
    // Only the named register changes; the archives still come from the built-in instrument.
    EXPECT_FALSE(scenario->instrument.archives[0].empty()) << "the rest is the built-in instrument";
    // A missing file is refused, and the error names the file.
    EXPECT_FALSE(sim::LoadScenario(dir.filePath(QStringLiteral("missing.json")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.json")));
}

// A scenario that must be refused, and a substring its error must contain.
struct BadScenario {
    const char* json;
    const char* errorMentions;
};

class ScenarioRefused : public ::testing::TestWithParam<BadScenario> { };

TEST_P(ScenarioRefused, WithAReason)
{
    QString error;
    EXPECT_FALSE(sim::ParseScenario(QByteArray(GetParam().json), &error));
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().errorMentions))) << error.toStdString();
}

// The holding map ends at 0x0025, so a float there would need 0x0026, and input addresses start at
// 0x1000. 70000 does not fit a 16-bit register, and the error names the address. An archive record
// string must be exactly 40 bytes, a record object needs an hour, and archiveRecords needs the
// built-in base.
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioRefused,
    ::testing::Values(BadScenario { "{", "JSON" }, BadScenario { "[1]", "object" },
        BadScenario { R"({"holding": {"0x0026": 1}})", "outside" },
        BadScenario { R"({"holding": {"0x0025": {"float": 1}}})", "outside" },
        BadScenario { R"({"input": {"0x0021": 1}})", "outside" }, BadScenario { R"({"holding": {"x": 1}})", "address" },
        BadScenario { R"({"holding": {"0x0001": 70000}})", "0x0001" },
        BadScenario { R"({"archives": {"hourly": ["00 11"]}})", "40 bytes" },
        BadScenario { R"({"archives": {"daily": [{"day": 1}]}})", "hour" },
        BadScenario { R"({"clock": {"start": "yesterday"}})", "clock" }, BadScenario { R"({"base": "other"})", "base" },
        BadScenario { R"({"faults": {"dropEvery": -1}})", "dropEvery" },
        BadScenario { R"({"faults": {"faultRate": 1.5}})", "faultRate" },
        BadScenario { R"({"faults": {"seed": "x"}})", "seed" },
        BadScenario { R"({"faults": {"unavailableUnits": [256]}})", "unavailableUnits" },
        BadScenario { R"({"gateway": [0]})", "gateway" }, BadScenario { R"({"gateway": [2, 2]})", "unit 2 twice" },
        BadScenario { R"({"gateway": "1-"})", "gateway" }, BadScenario { R"({"meters": 0})", "meters" },
        BadScenario { R"({"meters": 2000, "gateway": "1-6"})", "10000" },
        BadScenario { R"({"archiveCapacity": 0})", "archiveCapacity" },
        BadScenario { R"({"archiveCapacity": {"weekly": 3}})", "weekly" },
        BadScenario { R"({"archiveRecords": {"hourly": 70000}})", "archiveRecords" },
        BadScenario { R"({"base": "empty", "archiveRecords": {"hourly": 5}})", "built-in" }),
    [](const ::testing::TestParamInfo<BadScenario>& info) {
        // The reason it names, and the place in the table to keep names unique.
        std::string name = "Mentions_";
        // Google Test names allow only letters, digits and underscores. The index keeps names
        // unique, since several rows mention "outside" or "gateway".
        for (const char* c = info.param.errorMentions; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + "_" + std::to_string(info.index);
    });

} // namespace
