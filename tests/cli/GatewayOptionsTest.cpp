// SPDX-License-Identifier: GPL-3.0-or-later
// mirat-read's options for meters behind gateways: the unit identifier over
// Modbus TCP and RTU frames through a TCP socket, on the command line, in a
// settings file and in a --targets file.

#include "RefusedCommandLine.h"

#include <QTemporaryDir>

using namespace clitest;

namespace {

// One accepted command line with the connection settings it must produce; the strings point into
// static storage.
struct GoodLine {
    const char* name;
    std::initializer_list<const char*> arguments;
    bool rtuOverTcp;
    const char* host;
    int port;
    int unitId;
    int address;
};

// Google Test prints a parameter through this, so a failing case is shown by its name rather than
// a dump of the struct.
void PrintTo(const GoodLine& c, std::ostream* os)
{
    *os << c.name;
}

class GatewayCommandLine : public ::testing::TestWithParam<GoodLine> { };

// Both kinds of gateway connection must come out as Type 1 with Modem off, differing only in
// RtuOverTcp, host, port, unit and address.
TEST_P(GatewayCommandLine, GivesTheSettingsTheWindowWouldConnectWith)
{
    const GoodLine& c = GetParam();
    const ReadOptions options = Accepted(Args(c.arguments));
    ASSERT_EQ(options.meters.size(), 1u);
    const ConnectionSettingsData& s = options.meters[0].settings;
    EXPECT_EQ(s.Type, 1);
    EXPECT_EQ(s.RtuOverTcp, c.rtuOverTcp);
    EXPECT_EQ(s.IP_Addr, QString::fromUtf8(c.host));
    EXPECT_EQ(s.EthernetPort, c.port);
    EXPECT_EQ(s.UnitId, c.unitId);
    EXPECT_EQ(s.NetAddr, c.address);
    EXPECT_FALSE(s.Modem);
}

// In an array of static storage, so that the argument lists live as long as the cases.
const GoodLine kGoodLines[] = {
    { "TcpKeepsUnit255", { "current", "--tcp", "10.0.0.5" }, false, "10.0.0.5", 502, 255, 1 },
    { "TcpUnit", { "current", "--tcp", "10.0.0.5", "--unit", "7" }, false, "10.0.0.5", 502, 7, 1 },
    { "TcpUnitZero", { "current", "--tcp", "gw.local:1502", "--unit=0" }, false, "gw.local", 1502, 0, 1 },
    { "RtuOverTcp", { "current", "--rtu-tcp", "10.0.0.6:4001", "--address", "12", "--delay", "50" }, true, "10.0.0.6",
        4001, 255, 12 },
    { "RtuOverTcpDefaultAddress", { "clock", "--rtu-tcp", "[::1]:8899" }, true, "::1", 8899, 255, 1 },
};

// The case name becomes the test name suffix, so each name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Options, GatewayCommandLine, ::testing::ValuesIn(kGoodLines),
    [](const auto& info) { return std::string(info.param.name); });

// Each case has a name, a command line and an option it is about: the unit must lie in 0..255 and
// only go with --tcp; --rtu-tcp needs a nonzero port and an address in 1..255, and cannot be
// combined with other connection options, --baud, --modem or --targets.
const BadCommandLine kBadLines[] = {
    { "unit_256", { "current", "--tcp", "h", "--unit", "256" }, "--unit" },
    { "unit_negative", { "current", "--tcp", "h", "--unit", "-1" }, "--unit" },
    { "unit_not_a_number", { "current", "--tcp", "h", "--unit", "seven" }, "--unit" },
    { "unit_on_the_serial_line", { "current", "--serial", "/dev/ttyS0", "--unit", "7" }, "--unit" },
    { "unit_with_rtu_tcp", { "current", "--rtu-tcp", "h:4001", "--unit", "7" }, "--unit" },
    { "address_still_not_with_tcp", { "current", "--tcp", "h", "--address", "7" }, "--address" },
    { "rtu_tcp_without_port", { "current", "--rtu-tcp", "10.0.0.5" }, "--rtu-tcp" },
    { "rtu_tcp_ipv6_without_port", { "current", "--rtu-tcp", "[::1]" }, "--rtu-tcp" },
    { "rtu_tcp_port_zero", { "current", "--rtu-tcp", "h:0" }, "--rtu-tcp" },
    { "rtu_tcp_address_zero", { "current", "--rtu-tcp", "h:4001", "--address", "0" }, "--address" },
    { "rtu_tcp_address_256", { "current", "--rtu-tcp", "h:4001", "--address", "256" }, "--address" },
    { "rtu_tcp_and_tcp", { "current", "--rtu-tcp", "h:4001", "--tcp", "h" }, "--tcp" },
    { "rtu_tcp_and_serial", { "current", "--rtu-tcp", "h:4001", "--serial", "/dev/ttyS0" }, "--serial" },
    { "rtu_tcp_baud", { "current", "--rtu-tcp", "h:4001", "--baud", "9600" }, "--baud" },
    { "rtu_tcp_modem", { "current", "--rtu-tcp", "h:4001", "--modem", "123" }, "--modem" },
    { "rtu_tcp_and_targets", { "current", "--rtu-tcp", "h:4001", "--targets", "t.csv" }, "--targets" },
};

class GatewayBadOption : public ::testing::TestWithParam<BadCommandLine> { };

// The shared check in RefusedCommandLine.h does the work for every case.
TEST_P(GatewayBadOption, IsRefusedNamingItWithTheUsageCode)
{
    ExpectRefusedNamingIt(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Options, GatewayBadOption, ::testing::ValuesIn(kBadLines),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own temporary folder; write stores the contents under a fixed settings file
// name and returns the path, and a failed write is reported without stopping the test.
class GatewaySettingsFile : public ::testing::Test {
protected:
    QString write(const QByteArray& contents)
    {
        const QString path = dir_.filePath(QStringLiteral("Mirat_modbus.ini"));
        EXPECT_TRUE(WriteFile(path, contents));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(GatewaySettingsFile, TheGatewaySectionChoosesRtuOverTcpUnlessTcpIsGiven)
{
    // CRLF line endings; the [Gateway] key turns the stored Ethernet connection into RTU over TCP
    // with address 12 on port 4001.
    const QString path = write("[Communication]\r\nType=1\r\nNetAddr=12\r\n[Ethernet]\r\nIP_Addr=10.1.2.3\r\n"
                               "Port=4001\r\n[Gateway]\r\nRtuOverTcp=1\r\n");
    const ReadOptions stored = Accepted({ QStringLiteral("current"), QStringLiteral("--settings"), path });
    ASSERT_EQ(stored.meters.size(), 1u);
    EXPECT_TRUE(stored.meters[0].settings.RtuOverTcp);
    EXPECT_EQ(stored.meters[0].settings.NetAddr, 12);
    EXPECT_EQ(stored.meters[0].settings.EthernetPort, 4001);

    // --unit on top of a stored RTU over TCP connection is refused, and the message starts with
    // the option.
    const UsageError unit
        = Refused({ QStringLiteral("current"), QStringLiteral("--settings"), path, QStringLiteral("--unit"), "5" });
    EXPECT_TRUE(UsageErrorText(unit).startsWith(QStringLiteral("--unit"))) << UsageErrorText(unit).toStdString();

    // Giving --tcp on the command line overrides the stored framing, so the same --unit 5 is then
    // accepted.
    const ReadOptions overridden = Accepted({ QStringLiteral("current"), QStringLiteral("--settings"), path,
        QStringLiteral("--tcp"), QStringLiteral("10.1.2.3"), QStringLiteral("--unit"), QStringLiteral("5") });
    EXPECT_FALSE(overridden.meters[0].settings.RtuOverTcp);
    EXPECT_EQ(overridden.meters[0].settings.UnitId, 5);
}

TEST_F(GatewaySettingsFile, AStoredUnitOutOfRangeIsRefusedWithItsKey)
{
    // 300 is outside 0..255; the refusal quotes the key and the value as written.
    const QString path = write("[Communication]\r\nType=1\r\n[Gateway]\r\nUnitId=300\r\n");
    const QString text = UsageErrorText(Refused({ QStringLiteral("current"), QStringLiteral("--settings"), path }));
    EXPECT_TRUE(text.contains(QStringLiteral("UnitId=300"))) << text.toStdString();
}

// tcp lines take the unit after "@" and rtu-tcp lines take the address as a third field, and
// anything a line leaves out comes from the defaults. Line d has no "@", so it gets unit 9 and
// address 4; line e's ",12" sets the address while unit 9 stays; line f, with a space before its
// scheme, keeps address 4.
TEST(GatewayTargets, ReadsUnitsAndRtuOverTcpLines)
{
    MeterTarget defaults;
    defaults.settings.NetAddr = 4;
    defaults.settings.UnitId = 9; // --unit: for the tcp: lines that name none
    const std::vector<MeterTarget> meters = ParsedTargets("a,tcp:10.0.0.5@7\n"
                                                          "b,tcp:10.0.0.5:1502@0\n"
                                                          "c,tcp:[::1]:502@255\n"
                                                          "d,tcp:10.0.0.5\n"
                                                          "e,rtu-tcp:10.0.0.6:4001,12\n"
                                                          "f, rtu-tcp:conv.local:8899\n",
        defaults);
    ASSERT_EQ(meters.size(), 6u);
    // One row per targets line, in the same order.
    const struct {
        bool rtu;
        const char* host;
        int port;
        int unit;
        int address;
    } expected[] = { { false, "10.0.0.5", 502, 7, 4 }, { false, "10.0.0.5", 1502, 0, 4 }, { false, "::1", 502, 255, 4 },
        { false, "10.0.0.5", 502, 9, 4 }, { true, "10.0.0.6", 4001, 9, 12 }, { true, "conv.local", 8899, 9, 4 } };
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const ConnectionSettingsData& s = meters[i].settings;
        EXPECT_EQ(s.Type, 1) << i;
        EXPECT_EQ(s.RtuOverTcp, expected[i].rtu) << i;
        EXPECT_EQ(s.IP_Addr, QString::fromUtf8(expected[i].host)) << i;
        EXPECT_EQ(s.EthernetPort, expected[i].port) << i;
        EXPECT_EQ(s.UnitId, expected[i].unit) << i;
        EXPECT_EQ(s.NetAddr, expected[i].address) << i;
    }
}

TEST(GatewayTargets, ABadGatewayLineIsRefusedWithItsNumber)
{
    for (const char* line : { "a,tcp:h@256", "a,tcp:h@", "a,tcp:h:502@x", "a,rtu-tcp:h:4001,0", "a,rtu-tcp:h:4001,256",
             "a,rtu-tcp:h", "a,rtu-tcp:h:4001,5,extra", "a,rtu-tcp:h:0" }) {
        // ParseTargets returns a variant, and get_if finds the UsageError alternative, or null if
        // the text was accepted.
        auto parsed = ParseTargets(QStringLiteral("ok,tcp:10.0.0.1\n") + QString::fromUtf8(line), {});
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << line;
        EXPECT_EQ(error->line, 2) << line;
        EXPECT_TRUE(UsageErrorText(*error).startsWith(QStringLiteral("--targets, строка 2"))) << line;
    }
}

} // namespace
