// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"

#include "cli/TargetsFile.h"

using namespace clitest;

namespace {

std::vector<MeterTarget> Parsed(const char* text, const MeterTarget& defaults = {})
{
    auto parsed = ParseTargets(QString::fromUtf8(text), defaults);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << UsageErrorText(*error).toStdString();
        return {};
    }
    return std::get<std::vector<MeterTarget>>(parsed);
}

TEST(TargetsFile, ReadsEachKindOfLine)
{
    MeterTarget defaults;
    defaults.settings.Baudrate = 4800;
    defaults.settings.NetAddr = 7;
    defaults.settings.Parity = 0;
    const std::vector<MeterTarget> meters = Parsed("# name, connection\n"
                                                   "Котельная 1, tcp:10.0.0.5\n"
                                                   "\n"
                                                   "  pump , tcp:pump.local:1502 \r\n"
                                                   "well,serial:/dev/ttyUSB0\n"
                                                   "farm,serial:/dev/ttyUSB1,19200\n"
                                                   "yard,serial:/dev/ttyUSB2,9600,33,modem:8 800 555\n"
                                                   "hill,serial:COM3,modem:123\n",
        defaults);
    ASSERT_EQ(meters.size(), 6u);
    EXPECT_EQ(meters[0].name, QStringLiteral("Котельная 1"));
    EXPECT_EQ(meters[0].settings.Type, 1);
    EXPECT_EQ(meters[0].settings.IP_Addr, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(meters[0].settings.EthernetPort, 502);
    EXPECT_EQ(meters[1].name, QStringLiteral("pump"));
    EXPECT_EQ(meters[1].settings.IP_Addr, QStringLiteral("pump.local"));
    EXPECT_EQ(meters[1].settings.EthernetPort, 1502);
    EXPECT_EQ(meters[2].settings.Type, 0);
    EXPECT_EQ(meters[2].serialDevice, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(meters[2].settings.Baudrate, 4800);
    EXPECT_EQ(meters[2].settings.NetAddr, 7);
    EXPECT_EQ(meters[2].settings.Parity, 0);
    EXPECT_FALSE(meters[2].settings.Modem);
    EXPECT_EQ(meters[3].settings.Baudrate, 19200);
    EXPECT_EQ(meters[3].settings.NetAddr, 7);
    EXPECT_EQ(meters[4].settings.Baudrate, 9600);
    EXPECT_EQ(meters[4].settings.NetAddr, 33);
    EXPECT_TRUE(meters[4].settings.Modem);
    EXPECT_EQ(meters[4].modemNumber, QStringLiteral("8 800 555"));
    EXPECT_EQ(meters[5].serialDevice, QStringLiteral("COM3"));
    EXPECT_EQ(meters[5].settings.Baudrate, 4800);
    EXPECT_EQ(meters[5].modemNumber, QStringLiteral("123"));
}

// A meter's clock keeps its zone: tz= on its line, else --tz for every meter, else the computer's.
TEST(TargetsFile, KeyValueFieldsEndALineAndTzNamesTheMetersZone)
{
    MeterTarget defaults;
    defaults.zone = QTimeZone("Asia/Yekaterinburg");
    const std::vector<MeterTarget> meters = Parsed("boiler,tcp:10.0.0.5,tz=Europe/Moscow\n"
                                                   "well,serial:/dev/ttyUSB0,9600,3, tz=UTC\n"
                                                   "farm,serial:/dev/ttyUSB1,modem:123,tz=Asia/Vladivostok\n"
                                                   "gate,rtu-tcp:10.0.0.9:4001,17,tz=Europe/Kaliningrad\n"
                                                   "pump,tcp:pump.local\n",
        defaults);
    ASSERT_EQ(meters.size(), 5u);
    EXPECT_EQ(meters[0].zone, QTimeZone("Europe/Moscow"));
    EXPECT_EQ(meters[0].settings.IP_Addr, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(meters[1].zone, QTimeZone("UTC"));
    EXPECT_EQ(meters[1].settings.NetAddr, 3);
    EXPECT_EQ(meters[2].zone, QTimeZone("Asia/Vladivostok"));
    EXPECT_EQ(meters[2].modemNumber, QStringLiteral("123"));
    EXPECT_EQ(meters[3].zone, QTimeZone("Europe/Kaliningrad"));
    EXPECT_EQ(meters[3].settings.NetAddr, 17);
    EXPECT_EQ(meters[4].zone, QTimeZone("Asia/Yekaterinburg"));

    EXPECT_EQ(Accepted(Args({ "current", "--tcp", "h", "--tz", "Europe/Samara" })).meters.front().zone,
        QTimeZone("Europe/Samara"));
    EXPECT_FALSE(Accepted(Args({ "current", "--tcp", "h" })).meters.front().zone.isValid());
    EXPECT_EQ(Refused(Args({ "current", "--tcp", "h", "--tz", "Mars/Olympus" })).problem, UsageProblem::BadTimeZone);
}

struct BadTargets {
    const char* name;
    const char* text;
    UsageProblem problem;
    int line;
};

// The case's name, not its bytes, in test listings.
void PrintTo(const BadTargets& c, std::ostream* os)
{
    *os << c.name;
}

const BadTargets kBadTargets[] = {
    { "no_meters", "# only a comment\n\n", UsageProblem::NoMeters, 0 },
    { "name_only", "a\n", UsageProblem::MissingTargetConnection, 1 },
    { "empty_name", ",tcp:h\n", UsageProblem::BadName, 1 },
    { "long_name", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,tcp:h\n", UsageProblem::BadName,
        1 },
    { "control_char_in_name", "a\tb,tcp:h\n", UsageProblem::BadName, 1 },
    { "unknown_scheme", "a,udp:h\n", UsageProblem::MissingTargetConnection, 1 },
    { "tcp_bad_port", "a,tcp:h:70000\n", UsageProblem::OutOfRange, 1 },
    { "tcp_bad_host", "a,tcp:h/x\n", UsageProblem::BadHost, 1 },
    { "tcp_with_modem", "a,tcp:h,modem:123\n", UsageProblem::UnexpectedTargetField, 1 },
    { "serial_without_device", "a,serial:\n", UsageProblem::MissingValue, 1 },
    { "serial_bad_baud", "a,tcp:h\nb,serial:/dev/x,fast\n", UsageProblem::NotANumber, 2 },
    { "serial_bad_address", "a,serial:/dev/x,9600,300\n", UsageProblem::OutOfRange, 1 },
    { "serial_extra_field", "a,serial:/dev/x,9600,3,4\n", UsageProblem::UnexpectedTargetField, 1 },
    { "modem_bad_number", "a,serial:/dev/x,modem:1;ATZ\n", UsageProblem::BadDialNumber, 1 },
    { "modem_number_with_carriage_return", "a,serial:/dev/x,modem:1\rATZ\n", UsageProblem::ControlCharacter, 1 },
    { "serial_device_with_escape", "a,tcp:h\r\nb,serial:/dev/x\x1b[2J,9600\r\n", UsageProblem::ControlCharacter, 2 },
    { "host_with_bell", "a,tcp:h\ast\n", UsageProblem::ControlCharacter, 1 },
    { "duplicate_name", "a,tcp:h\nb,tcp:h\na,tcp:k\n", UsageProblem::DuplicateName, 3 },
    { "names_that_share_a_folder", "a/b,tcp:h\nA_B,tcp:k\n", UsageProblem::DuplicateName, 2 },
    { "unknown_zone", "a,tcp:h\nb,tcp:h,tz=Europe/Atlantis\n", UsageProblem::BadTimeZone, 2 },
    { "unknown_key", "a,tcp:h,colour=red\n", UsageProblem::UnexpectedTargetField, 1 },
    { "key_twice", "a,tcp:h,tz=UTC,tz=UTC\n", UsageProblem::Repeated, 1 },
    { "connection_field_after_key", "a,serial:/dev/x,tz=UTC,9600\n", UsageProblem::NotANumber, 1 },
    { "zone_with_escape", "a,tcp:h,tz=UTC\x1b[2J\n", UsageProblem::ControlCharacter, 1 },
};

class BadTargetsFile : public ::testing::TestWithParam<BadTargets> { };

TEST_P(BadTargetsFile, IsRefusedAtItsLine)
{
    auto parsed = ParseTargets(QString::fromUtf8(GetParam().text), MeterTarget {});
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    const UsageError& error = std::get<UsageError>(parsed);
    EXPECT_EQ(error.problem, GetParam().problem) << UsageErrorText(error).toStdString();
    EXPECT_EQ(error.line, GetParam().line);
    EXPECT_TRUE(UsageErrorText(error).startsWith(QStringLiteral("--targets")));
}

INSTANTIATE_TEST_SUITE_P(TargetsFile, BadTargetsFile, ::testing::ValuesIn(kBadTargets),
    [](const ::testing::TestParamInfo<BadTargets>& info) { return std::string(info.param.name); });

} // namespace
