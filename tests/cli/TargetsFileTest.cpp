// SPDX-License-Identifier: GPL-3.0-or-later
#include "RefusedCommandLine.h"

#include "cli/MeterFields.h"
#include "cli/TargetsFile.h"

using namespace clitest;

namespace {

// The defaults stand in for the command line's settings; each line's fields override them for that
// meter only.
TEST(TargetsFile, ReadsEachKindOfLine)
{
    MeterTarget defaults;
    defaults.settings.Baudrate = 4800;
    defaults.settings.NetAddr = 7;
    defaults.settings.Parity = 0;
    // Eight lines give six meters: the comment and empty lines are skipped, and spaces around
    // fields and a trailing carriage return are trimmed.
    const std::vector<MeterTarget> meters = ParsedTargets("# name, connection\n"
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
    // A tcp line gives Type 1 here, and a serial line gives Type 0 below.
    EXPECT_EQ(meters[0].settings.Type, 1);
    EXPECT_EQ(meters[0].settings.IP_Addr, QStringLiteral("10.0.0.5"));
    // With no port after the host, the port is 502.
    EXPECT_EQ(meters[0].settings.EthernetPort, 502);
    EXPECT_EQ(meters[1].name, QStringLiteral("pump"));
    EXPECT_EQ(meters[1].settings.IP_Addr, QStringLiteral("pump.local"));
    EXPECT_EQ(meters[1].settings.EthernetPort, 1502);
    EXPECT_EQ(meters[2].settings.Type, 0);
    EXPECT_EQ(meters[2].serialDevice, QStringLiteral("/dev/ttyUSB0"));
    // A serial line with only a device takes baud, address and parity from the defaults.
    EXPECT_EQ(meters[2].settings.Baudrate, 4800);
    EXPECT_EQ(meters[2].settings.NetAddr, 7);
    EXPECT_EQ(meters[2].settings.Parity, 0);
    EXPECT_FALSE(meters[2].settings.Modem);
    EXPECT_EQ(meters[3].settings.Baudrate, 19200);
    // A baud alone leaves the address at the default.
    EXPECT_EQ(meters[3].settings.NetAddr, 7);
    EXPECT_EQ(meters[4].settings.Baudrate, 9600);
    EXPECT_EQ(meters[4].settings.NetAddr, 33);
    EXPECT_TRUE(meters[4].settings.Modem);
    // The modem number keeps its inner spaces.
    EXPECT_EQ(meters[4].modemNumber, QStringLiteral("8 800 555"));
    EXPECT_EQ(meters[5].serialDevice, QStringLiteral("COM3"));
    // A modem field may follow the device directly, skipping baud and address, which then come
    // from the defaults.
    EXPECT_EQ(meters[5].settings.Baudrate, 4800);
    EXPECT_EQ(meters[5].modemNumber, QStringLiteral("123"));
}

// A meter's clock keeps its zone: tz= on its line, else --tz for every meter, else the computer's.
TEST(TargetsFile, KeyValueFieldsEndALineAndTzNamesTheMetersZone)
{
    MeterTarget defaults;
    // The default zone plays the part of --tz.
    defaults.zone = QTimeZone("Asia/Yekaterinburg");
    // Key fields come after the positional ones; a space before " tz=UTC" is trimmed.
    const std::vector<MeterTarget> meters = ParsedTargets("boiler,tcp:10.0.0.5,tz=Europe/Moscow\n"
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
    // A line without tz= takes the default zone.
    EXPECT_EQ(meters[4].zone, QTimeZone("Asia/Yekaterinburg"));

    EXPECT_EQ(Accepted(Args({ "current", "--tcp", "h", "--tz", "Europe/Samara" })).meters.front().zone,
        QTimeZone("Europe/Samara"));
    // Without --tz the zone stays invalid, which stands for the computer's zone.
    EXPECT_FALSE(Accepted(Args({ "current", "--tcp", "h" })).meters.front().zone.isValid());
    // An unknown zone name is refused at the command line too.
    EXPECT_EQ(Refused(Args({ "current", "--tcp", "h", "--tz", "Mars/Olympus" })).problem, UsageProblem::BadTimeZone);
}

// A line's own settings win over the command line's for its meter only; other keys are its tags.
TEST(TargetsFile, KnownFieldsSetTheMeterAndOtherKeysBecomeItsTags)
{
    MeterTarget defaults;
    defaults.settings.Baudrate = 4800;
    // Read against the assertions below: parity=none gives 2 and parity=odd gives 1.
    defaults.settings.Parity = 0; // even
    defaults.settings.Delay = 100;
    defaults.replyTimeoutMs = 2000;
    const std::vector<MeterTarget> meters
        = ParsedTargets("boiler,serial:/dev/ttyUSB0,timeout=300,delay=0,parity=none,baud=19200,site=north,feeder=7\n"
                        "well,serial:/dev/ttyUSB0,9600,3,parity=odd,floor_2=Подвал «Б» 2\n"
                        "gate,rtu-tcp:10.0.0.9:4001,17,delay=40,timeout=900\n"
                        "pump,tcp:pump.local,timeout=50,site=south\n"
                        "yard,tcp:yard.local\n",
            defaults);
    ASSERT_EQ(meters.size(), 5u);
    EXPECT_EQ(meters[0].replyTimeoutMs, std::optional<int>(300));
    EXPECT_EQ(meters[0].settings.Delay, 0);
    EXPECT_EQ(meters[0].settings.Parity, 2);
    EXPECT_EQ(meters[0].settings.Baudrate, 19200);
    // Keys the parser does not know become tags; timeout, delay, parity and baud do not.
    EXPECT_EQ(meters[0].tags, (MeterTags { { "feeder", "7" }, { "site", "north" } }));
    EXPECT_EQ(meters[1].settings.Baudrate, 9600);
    EXPECT_EQ(meters[1].settings.Parity, 1);
    // well sets parity but not delay, so delay keeps the default of 100.
    EXPECT_EQ(meters[1].settings.Delay, 100);
    EXPECT_EQ(meters[1].replyTimeoutMs, std::optional<int>(2000));
    EXPECT_EQ(meters[1].tags, (MeterTags { { "floor_2", QStringLiteral("Подвал «Б» 2") } }));
    // An rtu-tcp line accepts delay and timeout.
    EXPECT_EQ(meters[2].settings.Delay, 40);
    EXPECT_EQ(meters[2].replyTimeoutMs, std::optional<int>(900));
    EXPECT_TRUE(meters[2].tags.empty());
    EXPECT_EQ(meters[3].replyTimeoutMs, std::optional<int>(50));
    EXPECT_EQ(meters[3].tags, (MeterTags { { "site", "south" } }));
    // A line without timeout= takes the default timeout.
    EXPECT_EQ(meters[4].replyTimeoutMs, std::optional<int>(2000));
    EXPECT_EQ(meters[4].settings.Baudrate, 4800);
    EXPECT_TRUE(meters[4].tags.empty());
}

TEST(TargetsFile, TagsAtTheirLimitsAreTaken)
{
    // The key is exactly at its length limit.
    const QString key(kMaxTagKeyLength, QLatin1Char('k'));
    // Counted in characters, not in the bytes or UTF-16 units they take.
    const QString value = QString(kMaxTagValueLength - 1, QChar(0x0416)) + QString::fromUcs4(U"\U0001F525", 1);
    // Also checks that a single underscore is accepted as a key.
    auto parsed = ParseTargets(QStringLiteral("a,tcp:h,%1=%2,_=x\n").arg(key, value), MeterTarget {});
    ASSERT_TRUE(std::holds_alternative<std::vector<MeterTarget>>(parsed))
        << UsageErrorText(std::get<UsageError>(parsed)).toStdString();
    const MeterTarget& meter = std::get<std::vector<MeterTarget>>(parsed).front();
    EXPECT_EQ(meter.tags, (MeterTags { { key, value }, { "_", "x" } }));
}

// A refusal names the field it is about, so the operator sees which key to mend.
TEST(TargetsFile, ARefusedFieldIsNamedInTheMessage)
{
    // Each field is refused for a different reason: "timeout=1s" is not a number, "baud=9600"
    // repeats the positional baud, "Colour" is upper case, "high" is an unknown parity, and
    // "site=" has an empty value.
    for (const char* field : { "timeout=1s", "baud=9600", "Colour=red", "parity=high", "site=" }) {
        auto parsed
            = ParseTargets(QStringLiteral("a,serial:/dev/x,9600,%1\n").arg(QLatin1String(field)), MeterTarget {});
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << field;
        const QString text = UsageErrorText(std::get<UsageError>(parsed));
        EXPECT_TRUE(text.contains(QLatin1String(field))) << text.toStdString();
        // The prefix gives the option and the one-based line number.
        EXPECT_TRUE(text.startsWith(QStringLiteral("--targets, строка 1: "))) << text.toStdString();
    }
}

// A targets text the parser must refuse, with the problem expected and the line it is reported at.
struct BadTargets {
    const char* name;
    const char* text;
    UsageProblem problem;
    // The line is 0 when the text as a whole is refused rather than any one line.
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
    { "upper_case_key", "a,tcp:h,Colour=red\n", UsageProblem::BadTargetField, 1 },
    { "tag_twice", "a,tcp:h,site=north,site=south\n", UsageProblem::Repeated, 1 },
    { "empty_key", "a,tcp:h,=north\n", UsageProblem::BadTargetField, 1 },
    { "empty_tag_value", "a,tcp:h,site=\n", UsageProblem::BadTargetField, 1 },
    { "key_starting_with_digit", "a,tcp:h,7site=north\n", UsageProblem::BadTargetField, 1 },
    { "key_with_dash", "a,tcp:h,feeder-no=7\n", UsageProblem::BadTargetField, 1 },
    { "key_of_33_characters", "a,tcp:h,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa=1\n", UsageProblem::BadTargetField, 1 },
    { "value_of_65_characters", "a,tcp:h,site=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
        UsageProblem::BadTargetField, 1 },
    { "value_with_zero_width_space", "a,tcp:h,site=no\u200Brth\n", UsageProblem::BadTargetField, 1 },
    { "value_with_tab", "a,tcp:h,site=no\trth\n", UsageProblem::ControlCharacter, 1 },
    { "key_reserved_by_prometheus", "a,tcp:h,__name__=x\n", UsageProblem::BadTargetField, 1 },
    { "key_of_the_meter_label", "a,tcp:h,meter=x\n", UsageProblem::BadTargetField, 1 },
    { "key_of_the_serial_label", "a,tcp:h,serial=x\n", UsageProblem::BadTargetField, 1 },
    { "key_of_the_link_label", "a,tcp:h,link=x\n", UsageProblem::BadTargetField, 1 },
    { "key_of_the_archive_label", "a,tcp:h,archive=x\n", UsageProblem::BadTargetField, 1 },
    { "key_of_the_reason_label", "a,tcp:h,reason=x\n", UsageProblem::BadTargetField, 1 },
    { "timeout_too_short", "a,tcp:h,timeout=10\n", UsageProblem::OutOfRange, 1 },
    { "timeout_not_a_number", "a,tcp:h,timeout=1s\n", UsageProblem::NotANumber, 1 },
    { "delay_too_long", "a,serial:/dev/x,delay=60001\n", UsageProblem::OutOfRange, 1 },
    { "parity_unknown", "a,serial:/dev/x,parity=high\n", UsageProblem::UnknownChoice, 1 },
    { "baud_zero", "a,serial:/dev/x,baud=0\n", UsageProblem::OutOfRange, 1 },
    { "baud_after_device_and_as_field", "a,serial:/dev/x,9600,baud=19200\n", UsageProblem::Repeated, 1 },
    { "baud_after_device_and_address_and_as_field", "a,serial:/dev/x,9600,3,baud=9600\n", UsageProblem::Repeated, 1 },
    { "baud_on_tcp", "a,tcp:h,baud=9600\n", UsageProblem::BadTargetField, 1 },
    { "parity_on_tcp", "a,tcp:h,parity=none\n", UsageProblem::BadTargetField, 1 },
    { "delay_on_tcp", "a,tcp:h,delay=50\n", UsageProblem::BadTargetField, 1 },
    { "baud_on_rtu_tcp", "a,rtu-tcp:h:4001,baud=9600\n", UsageProblem::BadTargetField, 1 },
    { "parity_on_rtu_tcp", "a,rtu-tcp:h:4001,parity=even\n", UsageProblem::BadTargetField, 1 },
    { "key_twice", "a,tcp:h,tz=UTC,tz=UTC\n", UsageProblem::Repeated, 1 },
    { "connection_field_after_key", "a,serial:/dev/x,tz=UTC,9600\n", UsageProblem::NotANumber, 1 },
    { "zone_with_escape", "a,tcp:h,tz=UTC\x1b[2J\n", UsageProblem::ControlCharacter, 1 },
};

class BadTargetsFile : public ::testing::TestWithParam<BadTargets> { };

TEST_P(BadTargetsFile, IsRefusedAtItsLine)
{
    // Parsed with empty defaults, so nothing but the text decides the outcome.
    auto parsed = ParseTargets(QString::fromUtf8(GetParam().text), MeterTarget {});
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    const UsageError& error = std::get<UsageError>(parsed);
    // The error's text is printed on failure to show what the parser actually said.
    EXPECT_EQ(error.problem, GetParam().problem) << UsageErrorText(error).toStdString();
    EXPECT_EQ(error.line, GetParam().line);
    // Every refusal is worded as about --targets.
    EXPECT_TRUE(UsageErrorText(error).startsWith(QStringLiteral("--targets")));
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(TargetsFile, BadTargetsFile, ::testing::ValuesIn(kBadTargets),
    [](const ::testing::TestParamInfo<BadTargets>& info) { return std::string(info.param.name); });

} // namespace
