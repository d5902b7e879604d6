// SPDX-License-Identifier: GPL-3.0-or-later
#include "RefusedCommandLine.h"

#include <QTemporaryDir>

using namespace clitest;

namespace {

// Each row holds a test name, the arguments after the program name, and the word the refusal is
// expected to name. Where two options clash, the row expects the later one to be named: "--tcp h
// --serial ..." names --serial, and "--targets ... --tcp h" names --tcp. Some rows mark a limit:
// --baud 0, --address 0 and 256, and --count 0 and 65536 are each refused. "--serial --baud 9600"
// names --serial, so a following option is not taken as a missing value. The rows under
// /nonexistent depend on that path being absent on the test machine.
const BadCommandLine kBadCommandLines[] = {
    { "unknown_option", { "current", "--tcp", "h", "--bogus" }, "--bogus" },
    { "tcp_without_value", { "current", "--tcp" }, "--tcp" },
    { "value_swallowed_by_next_option", { "current", "--serial", "--baud", "9600" }, "--serial" },
    { "baud_not_a_number", { "current", "--serial", "/dev/ttyS0", "--baud", "fast" }, "--baud" },
    { "baud_zero", { "current", "--serial", "/dev/ttyS0", "--baud", "0" }, "--baud" },
    { "baud_with_sign", { "current", "--serial", "/dev/ttyS0", "--baud", "+9600" }, "--baud" },
    { "data_bits_nine", { "current", "--serial", "/dev/ttyS0", "--data-bits", "9" }, "--data-bits" },
    { "parity_unknown", { "current", "--serial", "/dev/ttyS0", "--parity", "high" }, "--parity" },
    { "stop_bits_three", { "current", "--serial", "/dev/ttyS0", "--stop-bits", "3" }, "--stop-bits" },
    { "address_256", { "current", "--serial", "/dev/ttyS0", "--address", "256" }, "--address" },
    { "address_zero", { "current", "--serial", "/dev/ttyS0", "--address", "0" }, "--address" },
    { "delay_negative", { "current", "--serial", "/dev/ttyS0", "--delay", "-1" }, "--delay" },
    { "timeout_not_a_number", { "current", "--tcp", "h", "--timeout", "soon" }, "--timeout" },
    { "timeout_too_short", { "current", "--tcp", "h", "--timeout", "10" }, "--timeout" },
    { "tcp_port_zero", { "current", "--tcp", "10.0.0.1:0" }, "--tcp" },
    { "tcp_port_too_big", { "current", "--tcp", "10.0.0.1:65536" }, "--tcp" },
    { "tcp_empty_port", { "current", "--tcp", "10.0.0.1:" }, "--tcp" },
    { "tcp_host_with_space", { "current", "--tcp", "a b" }, "--tcp" },
    { "tcp_ipv6_without_brackets", { "current", "--tcp", "::1" }, "--tcp" },
    { "modem_command_injection", { "current", "--serial", "/dev/ttyS0", "--modem", "123;H0" }, "--modem" },
    { "modem_without_digits", { "current", "--serial", "/dev/ttyS0", "--modem", "PW" }, "--modem" },
    { "count_zero", { "archive", "hourly", "--tcp", "h", "--count", "0" }, "--count" },
    { "count_too_big", { "archive", "hourly", "--tcp", "h", "--count", "65536" }, "--count" },
    { "count_for_clock", { "clock", "--tcp", "h", "--count", "5" }, "--count" },
    { "set_now_for_current", { "current", "--tcp", "h", "--set-now" }, "--set-now" },
    { "if_off_by_without_set_now", { "clock", "--tcp", "h", "--if-off-by", "60" }, "--if-off-by" },
    { "if_off_by_for_current", { "current", "--tcp", "h", "--if-off-by", "60" }, "--if-off-by" },
    { "if_off_by_not_a_number", { "clock", "--set-now", "--tcp", "h", "--if-off-by", "1m" }, "--if-off-by" },
    { "if_off_by_negative", { "clock", "--set-now", "--tcp", "h", "--if-off-by", "-5" }, "--if-off-by" },
    { "if_off_by_over_a_year", { "clock", "--set-now", "--tcp", "h", "--if-off-by", "40000000" }, "--if-off-by" },
    { "if_off_by_without_value", { "clock", "--set-now", "--tcp", "h", "--if-off-by" }, "--if-off-by" },
    { "report_for_archive", { "archive", "daily", "--tcp", "h", "--report" }, "--report" },
    { "tcp_and_serial", { "current", "--tcp", "h", "--serial", "/dev/ttyS0" }, "--serial" },
    { "baud_over_tcp", { "current", "--tcp", "h", "--baud", "9600" }, "--baud" },
    { "address_over_tcp", { "current", "--tcp", "h", "--address", "5" }, "--address" },
    { "modem_over_tcp", { "current", "--tcp", "h", "--modem", "123" }, "--modem" },
    { "targets_and_tcp", { "current", "--targets", "t.csv", "--tcp", "h" }, "--tcp" },
    { "targets_and_modem", { "current", "--targets", "t.csv", "--modem", "1" }, "--modem" },
    { "json_twice", { "current", "--tcp", "h", "--json", "--json" }, "--json" },
    { "flag_with_value", { "current", "--tcp", "h", "--json=yes" }, "--json" },
    { "no_connection", { "current" }, "--tcp" },
    { "no_command", { "--tcp", "h" }, "current" },
    { "unknown_command", { "read", "--tcp", "h" }, "read" },
    { "archive_without_kind", { "archive", "--tcp", "h" }, "archive" },
    { "archive_unknown_kind", { "archive", "yearly", "--tcp", "h" }, "yearly" },
    { "extra_argument", { "current", "now", "--tcp", "h" }, "now" },
    { "settings_file_missing", { "current", "--settings", "/nonexistent/Mirat_modbus.ini" }, "--settings" },
    { "targets_file_missing", { "current", "--targets", "/nonexistent/targets.csv" }, "--targets" },
    { "jobs_zero", { "current", "--tcp", "h", "--jobs", "0" }, "--jobs" },
    { "jobs_not_a_number", { "current", "--tcp", "h", "--jobs", "many" }, "--jobs" },
    { "shard_without_targets", { "current", "--tcp", "h", "--shard", "1/2" }, "--shard" },
    { "dial_timeout_too_short", { "current", "--serial", "/dev/ttyS0", "--dial-timeout", "5" }, "--dial-timeout" },
    { "mqtt_other_scheme", { "current", "--tcp", "h", "--mqtt", "http://broker/plant" }, "--mqtt" },
    { "mqtt_without_prefix", { "current", "--tcp", "h", "--mqtt", "mqtt://broker" }, "--mqtt" },
    { "mqtt_wildcard_prefix", { "current", "--tcp", "h", "--mqtt", "mqtt://broker/plant/#" }, "--mqtt" },
    { "mqtt_port_too_big", { "current", "--tcp", "h", "--mqtt", "mqtt://broker:65536/plant" }, "--mqtt" },
    { "mqtt_user_in_url", { "current", "--tcp", "h", "--mqtt", "mqtt://reader@broker/plant" }, "--mqtt" },
    { "mqtt_ca_without_mqtt", { "current", "--tcp", "h", "--mqtt-ca", "/etc/ssl/certs/ca-certificates.crt" },
        "--mqtt-ca" },
    { "mqtt_ca_without_tls",
        { "current", "--tcp", "h", "--mqtt", "mqtt://broker/plant", "--mqtt-ca", "/etc/ssl/certs/ca-certificates.crt" },
        "--mqtt-ca" },
    { "mqtt_ca_missing", { "current", "--tcp", "h", "--mqtt", "mqtts://broker/plant", "--mqtt-ca", "/nonexistent.pem" },
        "--mqtt-ca" },
    { "mqtt_ca_a_folder", { "current", "--tcp", "h", "--mqtt", "mqtts://broker/plant", "--mqtt-ca", "/etc" },
        "--mqtt-ca" },
    { "mqtt_credentials_a_device",
        { "current", "--tcp", "h", "--mqtt", "mqtt://broker/plant", "--mqtt-credentials", "/dev/null" },
        "--mqtt-credentials" },
    { "mqtt_credentials_missing",
        { "current", "--tcp", "h", "--mqtt", "mqtt://broker/plant", "--mqtt-credentials", "/nonexistent" },
        "--mqtt-credentials" },
    { "retry_too_many", { "current", "--tcp", "h", "--retry", "101" }, "--retry" },
    { "retry_delay_without_retry", { "current", "--tcp", "h", "--retry-delay", "5s" }, "--retry-delay" },
    { "retry_delay_without_unit", { "current", "--tcp", "h", "--retry", "1", "--retry-delay", "30" }, "--retry-delay" },
    { "retry_delay_over_a_day", { "current", "--tcp", "h", "--retry", "1", "--retry-delay", "25h" }, "--retry-delay" },
    { "mqtt_timeout_too_short", { "current", "--tcp", "h", "--mqtt", "mqtt://broker/plant", "--mqtt-timeout", "5" },
        "--mqtt-timeout" },
};

// Fixture with nothing of its own, needed only so that TEST_P can run each row of kBadCommandLines
// as a separate case.
class BadOption : public ::testing::TestWithParam<BadCommandLine> { };

TEST_P(BadOption, IsRefusedNamingItWithTheUsageCode)
{
    // The whole check for a row is left to the shared helper from RefusedCommandLine.h, which gets
    // the row's arguments, expected word and name.
    ExpectRefusedNamingIt(GetParam());
}

// The lambda makes each row's name the test name. GoogleTest requires these names to be unique and
// made only of letters, digits and underscores, so any new row must follow that.
INSTANTIATE_TEST_SUITE_P(Options, BadOption, ::testing::ValuesIn(kBadCommandLines),
    [](const ::testing::TestParamInfo<BadCommandLine>& info) { return std::string(info.param.name); });

TEST(Options, TcpTakesThePortOrFallsBackTo502)
{
    // A "host:port" value is split at the last colon. Type 1 marks a TCP meter, and the host is
    // kept without the port.
    const ReadOptions withPort = Accepted(Args({ "current", "--tcp", "meter-7.local:1502" }));
    ASSERT_EQ(withPort.meters.size(), 1u);
    EXPECT_EQ(withPort.meters[0].settings.Type, 1);
    EXPECT_EQ(withPort.meters[0].settings.IP_Addr, QStringLiteral("meter-7.local"));
    EXPECT_EQ(withPort.meters[0].settings.EthernetPort, 1502);

    // The "--tcp=value" form is accepted as well as a separate value. With no port, the standard
    // Modbus TCP port 502 is filled in.
    const ReadOptions plain = Accepted(Args({ "current", "--tcp=192.168.0.7" }));
    ASSERT_EQ(plain.meters.size(), 1u);
    EXPECT_EQ(plain.meters[0].settings.IP_Addr, QStringLiteral("192.168.0.7"));
    EXPECT_EQ(plain.meters[0].settings.EthernetPort, 502);

    // An IPv6 address must be in brackets so its colons are not read as a port separator. The
    // brackets are stripped from IP_Addr. A bare "::1" is among the refused rows.
    const ReadOptions v6 = Accepted(Args({ "current", "--tcp", "[::1]:5020" }));
    ASSERT_EQ(v6.meters.size(), 1u);
    EXPECT_EQ(v6.meters[0].settings.IP_Addr, QStringLiteral("::1"));
    EXPECT_EQ(v6.meters[0].settings.EthernetPort, 5020);
}

TEST(Options, SerialLineOptionsBecomeTheSettingsIndexes)
{
    // All serial line options at once, mixed with --count and --quiet, to check that each one
    // lands in its own settings field.
    const ReadOptions options = Accepted(Args({ "archive", "daily", "--count", "24", "--serial", "/dev/ttyUSB1",
        "--baud", "19200", "--data-bits", "7", "--parity", "even", "--stop-bits", "1.5", "--address", "12", "--delay",
        "0", "--modem", "+7 495 123-45-67", "--quiet" }));
    EXPECT_EQ(options.request.command, ReadCommand::Archive);
    EXPECT_EQ(options.request.archive, ArchiveKind::Daily);
    EXPECT_EQ(options.request.recordCount, 24);
    ASSERT_EQ(options.meters.size(), 1u);
    const MeterTarget& meter = options.meters[0];
    // Type 0 marks a serial meter. This is the counterpart of Type 1 for --tcp.
    EXPECT_EQ(meter.settings.Type, 0);
    EXPECT_EQ(meter.serialDevice, QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(meter.settings.Baudrate, 19200);
    // Settings store list indexes rather than the typed values. For example, "--data-bits 7" is
    // stored as Bits 2, "--parity even" as Parity 0, and "--stop-bits 1.5" as StopBits 1.
    EXPECT_EQ(meter.settings.Bits, 2);
    EXPECT_EQ(meter.settings.Parity, 0);
    EXPECT_EQ(meter.settings.StopBits, 1);
    EXPECT_EQ(meter.settings.NetAddr, 12);
    EXPECT_EQ(meter.settings.Delay, 0);
    // Giving --modem also sets the Modem flag. The number keeps its plus sign, spaces and hyphens,
    // unlike "123;H0" or "PW", which are refused.
    EXPECT_TRUE(meter.settings.Modem);
    EXPECT_EQ(meter.modemNumber, QStringLiteral("+7 495 123-45-67"));
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.json);
    // A single --serial meter does not count as many meters. Only a --targets file sets
    // manyMeters, as the TargetsOption test shows.
    EXPECT_FALSE(options.manyMeters);
}

TEST(Options, ParityNamesMapToTheStoredIndexes)
{
    // The full parity list in stored order: even 0, odd 1, none 2, mark 3, space 4. Each name is
    // run through the "comm" command.
    const std::pair<const char*, int> names[]
        = { { "even", 0 }, { "odd", 1 }, { "none", 2 }, { "mark", 3 }, { "space", 4 } };
    for (const auto& [name, index] : names) {
        const ReadOptions options = Accepted(Args({ "comm", "--serial", "/dev/ttyS0", "--parity", name }));
        ASSERT_EQ(options.meters.size(), 1u);
        EXPECT_EQ(options.meters[0].settings.Parity, index) << name;
    }
}

TEST(Options, HelpWinsOverAMissingCommand)
{
    // The help flag is accepted even where the same arguments without it would be refused for
    // lacking a command or a connection. Both the long and short forms set help.
    EXPECT_TRUE(Accepted(Args({ "--help" })).help);
    EXPECT_TRUE(Accepted(Args({ "current", "-h" })).help);
}

TEST(Options, CommandFlagsAreKept)
{
    EXPECT_TRUE(Accepted(Args({ "clock", "--set-now", "--tcp", "h" })).request.setClockNow);
    // --set-now alone leaves the threshold unset. This differs from "--if-off-by=0", which is kept
    // as an explicit 0 below.
    EXPECT_FALSE(Accepted(Args({ "clock", "--set-now", "--tcp", "h" })).request.setClockIfOffBySeconds.has_value());
    const ReadOptions offBy = Accepted(Args({ "clock", "--set-now", "--if-off-by", "90", "--tcp", "h" }));
    EXPECT_TRUE(offBy.request.setClockNow);
    EXPECT_EQ(offBy.request.setClockIfOffBySeconds, std::optional<int>(90));
    // Zero is a valid threshold, whereas a negative value is refused. The "=value" form works for
    // this option too.
    EXPECT_EQ(Accepted(Args({ "clock", "--set-now", "--if-off-by=0", "--tcp", "h" })).request.setClockIfOffBySeconds,
        std::optional<int>(0));
    EXPECT_TRUE(Accepted(Args({ "config", "--report", "--tcp", "h" })).request.writeConfigReport);
    const ReadOptions whole = Accepted(Args({ "archive", "monthly", "--tcp", "h", "--json", "--out", "reports" }));
    // An archive read without --count leaves recordCount empty rather than choosing a number.
    EXPECT_FALSE(whole.request.recordCount.has_value());
    EXPECT_TRUE(whole.json);
    EXPECT_EQ(whole.outDir, QStringLiteral("reports"));
}

// Fixture that writes a settings file into a temporary folder. QTemporaryDir deletes the folder
// and the file when the fixture is destroyed.
class SettingsFileOption : public ::testing::Test {
protected:
    QString write(const QByteArray& contents)
    {
        // Every test in this fixture writes to the same file name within its own fresh folder.
        const QString path = dir_.filePath(QStringLiteral("Mirat_modbus.ini"));
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(WriteFile(path, contents));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsFileOption, EthernetSettingsNeedNothingMore)
{
    // CRLF line endings and only the Communication and Ethernet sections. A TCP meter needs
    // nothing from the command line.
    const QString path
        = write("[Communication]\r\nType=1\r\nNetAddr=3\r\n[Ethernet]\r\nIP_Addr=10.1.2.3\r\nPort=1502\r\n");
    const ReadOptions options = Accepted({ QStringLiteral("current"), QStringLiteral("--settings"), path });
    ASSERT_EQ(options.meters.size(), 1u);
    EXPECT_EQ(options.meters[0].settings.Type, 1);
    EXPECT_EQ(options.meters[0].settings.IP_Addr, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(options.meters[0].settings.EthernetPort, 1502);
}

TEST_F(SettingsFileOption, SerialSettingsTakeTheDeviceFromTheCommandLineWhichAlsoOverrides)
{
    const QString path = write("[Communication]\r\nType=0\r\nNetAddr=9\r\n[Serial]\r\nBaudrate=4800\r\nParity=1\r\n");
    // A serial settings file has no device of its own, so running it without --serial is refused.
    // The message points the user to --serial.
    const UsageError error = Refused({ QStringLiteral("current"), QStringLiteral("--settings"), path });
    EXPECT_EQ(error.problem, UsageProblem::NeedsSerialDevice);
    EXPECT_TRUE(UsageErrorText(error).contains(QStringLiteral("--serial")));

    // --baud on the command line replaces the file's 4800. The file's Parity 1 and NetAddr 9,
    // which the command line does not repeat, are kept.
    const ReadOptions options = Accepted({ QStringLiteral("current"), QStringLiteral("--settings"), path,
        QStringLiteral("--serial"), QStringLiteral("/dev/ttyS3"), QStringLiteral("--baud"), QStringLiteral("38400") });
    ASSERT_EQ(options.meters.size(), 1u);
    EXPECT_EQ(options.meters[0].serialDevice, QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(options.meters[0].settings.Baudrate, 38400);
    EXPECT_EQ(options.meters[0].settings.Parity, 1);
    EXPECT_EQ(options.meters[0].settings.NetAddr, 9);
}

TEST_F(SettingsFileOption, AModemInTheSettingsNeedsANumber)
{
    // Modem=1 in the file needs a number that only --modem can supply, so the run is refused even
    // though a device is given.
    const QString path = write("[Communication]\r\nType=0\r\n[Serial]\r\nModem=1\r\n");
    const UsageError error = Refused({ QStringLiteral("current"), QStringLiteral("--settings"), path,
        QStringLiteral("--serial"), QStringLiteral("/dev/ttyS0") });
    EXPECT_EQ(error.problem, UsageProblem::NeedsModemNumber);
    EXPECT_TRUE(UsageErrorText(error).contains(QStringLiteral("--modem")));
}

TEST_F(SettingsFileOption, AStoredValueOutOfItsListIsRefusedWithItsKey)
{
    // The Serial section is checked even though Type=1 selects Ethernet. Its Parity=9 falls
    // outside the five parity indexes.
    const QString path = write("[Communication]\r\nType=1\r\n[Serial]\r\nParity=9\r\n");
    const UsageError error = Refused({ QStringLiteral("current"), QStringLiteral("--settings"), path });
    const QString text = UsageErrorText(error);
    // The message starts with the option and quotes the offending key and value as written in the
    // file.
    EXPECT_TRUE(text.startsWith(QStringLiteral("--settings"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Parity=9"))) << text.toStdString();
}

TEST(TargetsOption, ReadsTheFileWithTheLineOptionsAsDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meters.csv"));
    // The line starting with '#' is skipped, so only two meters are read. Each data line gives a
    // name and a "serial:" or "tcp:" connection.
    ASSERT_TRUE(WriteFile(path, "# night round\nboiler,serial:/dev/ttyUSB0\nstore,tcp:10.0.0.5\n"));
    const ReadOptions options
        = Accepted({ QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--targets"), path,
            QStringLiteral("--baud"), QStringLiteral("2400"), QStringLiteral("--out"), dir.path() });
    EXPECT_TRUE(options.manyMeters);
    ASSERT_EQ(options.meters.size(), 2u);
    EXPECT_EQ(options.meters[0].name, QStringLiteral("boiler"));
    EXPECT_EQ(options.meters[0].settings.Baudrate, 2400);
    // The second meter's "tcp:" prefix gives it Type 1 while the first stays serial.
    EXPECT_EQ(options.meters[1].settings.Type, 1);
    EXPECT_EQ(options.outDir, dir.path());
}

TEST(TargetsOption, TimeoutReachesEveryMeterAndIsUnsetWithoutTheOption)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meters.csv"));
    ASSERT_TRUE(WriteFile(path, "boiler,serial:/dev/ttyUSB0\nstore,tcp:10.0.0.5\n"));
    // --timeout is copied into every meter from the file, whatever its connection type.
    const ReadOptions timed = Accepted({ QStringLiteral("current"), QStringLiteral("--targets"), path,
        QStringLiteral("--timeout"), QStringLiteral("750") });
    ASSERT_EQ(timed.meters.size(), 2u);
    for (const MeterTarget& meter : timed.meters)
        EXPECT_EQ(meter.replyTimeoutMs, std::optional<int>(750)) << meter.name.toStdString();
    const ReadOptions plain = Accepted({ QStringLiteral("current"), QStringLiteral("--tcp"), QStringLiteral("h") });
    ASSERT_EQ(plain.meters.size(), 1u);
    // Without --timeout the field stays empty rather than holding a default number.
    EXPECT_FALSE(plain.meters[0].replyTimeoutMs.has_value());
}

TEST(TargetsOption, ABadLineIsRefusedWithItsNumber)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meters.csv"));
    ASSERT_TRUE(WriteFile(path, "a,tcp:10.0.0.1\n\nb,serial:/dev/ttyS0,fast\n"));
    const UsageError error = Refused({ QStringLiteral("current"), QStringLiteral("--targets"), path });
    EXPECT_EQ(error.line, 3);
    // The text starts with the option and the line number, in Russian wording.
    EXPECT_TRUE(UsageErrorText(error).startsWith(QStringLiteral("--targets, строка 3")))
        << UsageErrorText(error).toStdString();
}

// Five meters at positions 0..4.
QString FiveMeters(const QTemporaryDir& dir)
{
    // Data lines a, b, c, d and e take positions 0 to 4. The comment line and the blank line
    // between b and c get no position.
    const QString path = dir.filePath(QStringLiteral("meters.csv"));
    EXPECT_TRUE(WriteFile(
        path, "# five\na,tcp:10.0.0.1\nb,tcp:10.0.0.2\n\nc,serial:/dev/ttyS0\nd,tcp:10.0.0.4\ne,tcp:10.0.0.5\n"));
    return path;
}

// Collects meter names in the order the options list them, so the shard results can be compared as
// ordered lists.
QStringList Names(const ReadOptions& options)
{
    QStringList names;
    for (const MeterTarget& meter : options.meters)
        names << meter.name;
    return names;
}

// Shard "k/n" keeps the meters whose position p satisfies p mod n == k-1. For example, 1/2 keeps
// positions 0, 2 and 4, which are a, c and e.
TEST(ShardOption, TakesThePositionsThatLeaveKMinusOneModuloN)
{
    QTemporaryDir dir;
    const QString path = FiveMeters(dir);
    const auto shard = [&](const char* k) {
        return Names(Accepted({ QStringLiteral("current"), QStringLiteral("--targets"), path, QStringLiteral("--shard"),
            QString::fromUtf8(k) }));
    };
    // Comments and blank lines hold no position.
    EXPECT_EQ(shard("1/2"), QStringList({ "a", "c", "e" }));
    // 2/2 keeps positions 1 and 3 (b and d), and 3/3 keeps only position 2 (c).
    EXPECT_EQ(shard("2/2"), QStringList({ "b", "d" }));
    EXPECT_EQ(shard("3/3"), QStringList({ "c" }));
    EXPECT_EQ(shard("1/1"), QStringList({ "a", "b", "c", "d", "e" }));
    // More shards than meters: the shards past the meters have nothing to read, and that is no error.
    EXPECT_TRUE(shard("7/7").isEmpty());
    const ReadOptions second
        = Accepted({ QStringLiteral("current"), QStringLiteral("--targets"), path, QStringLiteral("--shard"), "2/2" });
    ASSERT_EQ(second.meters.size(), 2u);
    // position keeps the meter's index in the whole file, not its index within the shard. Here d
    // is the second meter of shard 2/2 but still has position 3.
    EXPECT_EQ(second.meters[1].position, 3);
}

TEST(ShardOption, AShardThatIsNotKOfNIsRefused)
{
    QTemporaryDir dir;
    const QString path = FiveMeters(dir);
    // Refused shapes: k outside 1..n, n of zero, non-numbers, missing or extra parts, a negative
    // k, and n of 100001. Each gives BadShard and names --shard.
    for (const char* bad : { "0/2", "3/2", "1/0", "a/b", "1", "1/2/3", "-1/2", "1/100001" }) {
        const UsageError error
            = Refused({ QStringLiteral("current"), QStringLiteral("--targets"), path, QStringLiteral("--shard"), bad });
        EXPECT_EQ(error.problem, UsageProblem::BadShard) << bad;
        EXPECT_TRUE(UsageErrorText(error).contains(QStringLiteral("--shard"))) << bad;
    }
}

TEST(FleetOptions, JobsAndDialTimeoutAreKept)
{
    const ReadOptions plain = Accepted({ QStringLiteral("current"), QStringLiteral("--tcp"), QStringLiteral("h") });
    // Without --jobs, 16 jobs are used. The dial timeout is left empty unless --dial-timeout is
    // given.
    EXPECT_EQ(plain.jobs, 16);
    EXPECT_FALSE(plain.meters[0].dialTimeoutMs.has_value());
    const ReadOptions set = Accepted({ QStringLiteral("current"), QStringLiteral("--serial"),
        QStringLiteral("/dev/ttyS0"), QStringLiteral("--modem"), QStringLiteral("123"), QStringLiteral("--jobs"),
        QStringLiteral("256"), QStringLiteral("--dial-timeout"), QStringLiteral("15000") });
    // 256 jobs are accepted, and the dial timeout is kept in milliseconds as typed.
    EXPECT_EQ(set.jobs, 256);
    EXPECT_EQ(set.meters[0].dialTimeoutMs, std::optional<int>(15000));
}

TEST(FleetOptions, RetryIsOffUnlessAskedAndItsDelayTakesUnits)
{
    const ReadOptions plain = Accepted({ QStringLiteral("current"), QStringLiteral("--tcp"), QStringLiteral("h") });
    // No --retry means zero extra rounds, so failed meters are not tried again.
    EXPECT_EQ(plain.retryRounds, 0);
    // One --retry-delay input and the milliseconds it is expected to become.
    struct Case {
        const char* delay;
        int ms;
    };
    // Units are ms, s, m, h and d. For example, 5m is 5 × 60 × 1000 = 300000. One day (86400000)
    // is accepted, while 25h and a bare "30" are refused in the table.
    for (const Case& c : { Case { "500ms", 500 }, Case { "0s", 0 }, Case { "45s", 45000 }, Case { "5m", 300000 },
             Case { "1h", 3600000 }, Case { "1d", 86400000 } }) {
        const ReadOptions set = Accepted(
            { QStringLiteral("current"), QStringLiteral("--tcp"), QStringLiteral("h"), QStringLiteral("--retry"),
                QStringLiteral("3"), QStringLiteral("--retry-delay"), QString::fromLatin1(c.delay) });
        EXPECT_EQ(set.retryRounds, 3);
        EXPECT_EQ(set.retryDelayMs, c.ms) << c.delay;
    }
}

} // namespace
