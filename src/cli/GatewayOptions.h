// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ConnectionValues.h"
#include "cli/ReadOptions.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Meters behind gateways: the unit identifier of Modbus TCP (--unit, "tcp:HOST[:PORT][@UNIT]")
// and RTU frames through a TCP socket to a serial-to-Ethernet converter
// (--rtu-tcp HOST:PORT --address N, "rtu-tcp:HOST:PORT[,ADDRESS]").

inline constexpr IntRange kUnitIdRange { 0, 255 };

// --rtu-tcp and the other connection options it cannot go with; --unit only beside Modbus TCP.
std::optional<UsageError> CheckGatewayCombinations(const QMap<QString, QString>& values);

// --unit into the settings; with --targets it is the unit of the tcp: lines that name none.
std::optional<UsageError> ApplyUnitOption(const QMap<QString, QString>& values, ConnectionSettingsData& settings);

// --rtu-tcp HOST:PORT into the settings, when given; --tcp chooses plain Modbus TCP.
std::optional<UsageError> ApplyGatewayConnection(
    const QMap<QString, QString>& values, ConnectionSettingsData& settings);

// Refuses --unit where the connection finally chosen (a settings file's, say) has no unit identifier.
std::optional<UsageError> CheckUnitFitsConnection(
    const QMap<QString, QString>& values, const ConnectionSettingsData& settings);

// HOST:PORT of a converter: its port has no customary number, so it must be given.
std::optional<UsageError> ParseRtuTcpEndpoint(const QString& option, const QString& text, QString& host, int& port);

// A --targets line's "tcp:" field, without the "tcp:": HOST[:PORT][@UNIT].
std::optional<UsageError> ParseTcpTargetField(const QString& option, const QString& text, MeterTarget& meter);

// A --targets line's "rtu-tcp:HOST:PORT" field at fields[1], and the address field after it, if any.
std::optional<UsageError> ParseRtuTcpTargetFields(
    const QString& option, const QStringList& fields, qsizetype& next, MeterTarget& meter);
