// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/GatewayOptions.h"

namespace {

const QString kUnit = QStringLiteral("--unit");
const QString kRtuTcp = QStringLiteral("--rtu-tcp");

// Line settings a converter fixes on its own serial side; the dial-up modem is the serial line's.
const QStringList kNotWithRtuOverTcp { QStringLiteral("--tcp"), QStringLiteral("--serial"), QStringLiteral("--baud"),
    QStringLiteral("--data-bits"), QStringLiteral("--parity"), QStringLiteral("--stop-bits"), QStringLiteral("--modem"),
    QStringLiteral("--targets") };

// Both setters write the same three fields and differ only in RtuOverTcp; CheckUnitFitsConnection
// later reads Type and RtuOverTcp from these fields.
void UseModbusTcp(ConnectionSettingsData& s)
{
    s.Type = 1;
    s.RtuOverTcp = false;
    s.Modem = false;
}

void UseRtuOverTcp(ConnectionSettingsData& s)
{
    s.Type = 1;
    s.RtuOverTcp = true;
    s.Modem = false;
}

} // namespace

// Conflicts with --rtu-tcp are checked before those of --unit, and only the first one found is
// reported: with --rtu-tcp, --serial and --unit all given, the refusal names --serial against
// --rtu-tcp.
std::optional<UsageError> CheckGatewayCombinations(const QMap<QString, QString>& values)
{
    if (values.contains(kRtuTcp)) {
        for (const QString& option : kNotWithRtuOverTcp)
            if (values.contains(option)) return Refusal(UsageProblem::ConflictsWith, option, QString(), kRtuTcp);
    }
    if (values.contains(kUnit)) {
        // --unit with no connection option at all passes here; whether the connection finally
        // chosen takes a unit is left to CheckUnitFitsConnection.
        for (const QString& option : { kRtuTcp, QStringLiteral("--serial") })
            if (values.contains(option)) return Refusal(UsageProblem::ConflictsWith, kUnit, QString(), option);
    }
    return std::nullopt;
}

std::optional<UsageError> ApplyUnitOption(const QMap<QString, QString>& values, ConnectionSettingsData& settings)
{
    if (!values.contains(kUnit)) return std::nullopt;
    return ParseInteger(kUnit, values.value(kUnit), kUnitIdRange, settings.UnitId);
}

std::optional<UsageError> ApplyGatewayConnection(const QMap<QString, QString>& values, ConnectionSettingsData& settings)
{
    // --tcp only sets the kind of link here; were --rtu-tcp also present, UseRtuOverTcp below
    // would override it, a pairing CheckGatewayCombinations refuses.
    if (values.contains(QStringLiteral("--tcp"))) UseModbusTcp(settings);
    if (!values.contains(kRtuTcp)) return std::nullopt;
    int port = 0;
    if (auto error = ParseRtuTcpEndpoint(kRtuTcp, values.value(kRtuTcp), settings.IP_Addr, port)) return error;
    settings.EthernetPort = port;
    UseRtuOverTcp(settings);
    return std::nullopt;
}

std::optional<UsageError> CheckUnitFitsConnection(
    const QMap<QString, QString>& values, const ConnectionSettingsData& settings)
{
    if (!values.contains(kUnit)) return std::nullopt;
    // Judged on the final settings, so a settings file with Type=0 plus --unit 5 on the command
    // line is refused, naming the file's field.
    if (settings.Type == 0)
        return Refusal(UsageProblem::ConflictsWith, kUnit, QString(), QStringLiteral("--settings (Type=0)"));
    if (settings.RtuOverTcp)
        return Refusal(UsageProblem::ConflictsWith, kUnit, QString(), QStringLiteral("--settings (RtuOverTcp=1)"));
    return std::nullopt;
}

std::optional<UsageError> ParseRtuTcpEndpoint(const QString& option, const QString& text, QString& host, int& port)
{
    // For a bracketed host the colon is looked for only after the ']': '[::1]' is refused for
    // lacking a port, while '[::1]:4001' passes. Without brackets close is -1 and the whole text
    // is searched, so 'host:4001' passes.
    const qsizetype close = text.startsWith(QLatin1Char('[')) ? text.indexOf(QLatin1Char(']')) : -1;
    if (!text.mid(close + 1).contains(QLatin1Char(':')))
        return Refusal(UsageProblem::BadHost, option, text, QStringLiteral("нужен порт преобразователя: ХОСТ:ПОРТ"));
    return ParseTcpEndpoint(option, text, host, port);
}

std::optional<UsageError> ParseTcpTargetField(const QString& option, const QString& text, MeterTarget& meter)
{
    ConnectionSettingsData& s = meter.settings;
    QString endpoint = text;
    // The last '@' splits off the unit: 'host:502@7' gives endpoint 'host:502' and unit 7, which
    // replaces UnitId only after it parses.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        endpoint = text.left(at);
        int unit = s.UnitId;
        if (auto error = ParseInteger(option, text.mid(at + 1), kUnitIdRange, unit)) return error;
        s.UnitId = unit;
    }
    int port = kDefaultTcpPort;
    if (auto error = ParseTcpEndpoint(option, endpoint, s.IP_Addr, port)) return error;
    s.EthernetPort = port;
    UseModbusTcp(s);
    // A network target carries no number to dial, whatever it held before.
    meter.modemNumber.clear();
    return std::nullopt;
}

std::optional<UsageError> ParseRtuTcpTargetFields(
    const QString& option, const QStringList& fields, qsizetype& next, MeterTarget& meter)
{
    ConnectionSettingsData& s = meter.settings;
    int port = 0;
    if (auto error = ParseRtuTcpEndpoint(option, fields[1].mid(int(sizeof("rtu-tcp:")) - 1), s.IP_Addr, port))
        return error;
    s.EthernetPort = port;
    // The address is optional. With fields 'pump', 'rtu-tcp:h:4001', '12' and next at 2, NetAddr
    // becomes 12 and next becomes 3, so the caller goes on after it. Without an address, NetAddr
    // keeps its earlier value.
    if (next < fields.size()) {
        int address = s.NetAddr;
        if (auto error = ParseInteger(option, fields[next++], kAddressRange, address)) return error;
        s.NetAddr = address;
    }
    UseRtuOverTcp(s);
    meter.modemNumber.clear();
    return std::nullopt;
}
