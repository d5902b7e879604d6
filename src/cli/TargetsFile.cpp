// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TargetsFile.h"

#include "cli/ConnectionValues.h"
#include "cli/GatewayOptions.h"
#include "cli/MeterFields.h"
#include "cli/OutputDir.h"

#include <QSet>
#include <QStringList>

namespace {

// Every refusal from this file names --targets as its option.
const QString kOption = QStringLiteral("--targets");
// The length is counted in UTF-16 code units, so a character outside the basic plane counts as
// two.
constexpr qsizetype kMaxNameLength = 64;

// Refuses an empty name, a name over 64 units, or one that holds any control character; all three
// come back as BadName with the name as the value.
std::optional<UsageError> CheckName(const QString& name)
{
    if (name.isEmpty())
        return Refusal(UsageProblem::BadName, kOption, name, QStringLiteral("имя не может быть пустым"));
    if (name.size() > kMaxNameLength)
        return Refusal(
            UsageProblem::BadName, kOption, name, QStringLiteral("не длиннее %1 знаков").arg(kMaxNameLength));
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return Refusal(UsageProblem::BadName, kOption, name, QStringLiteral("управляющий знак в имени"));
    return std::nullopt;
}

// `baudGiven`: the line names its speed after the device, so a baud= field would repeat it.
std::optional<UsageError> ParseSerialFields(
    const QStringList& fields, qsizetype& next, MeterTarget& meter, bool& baudGiven)
{
    // Type 0 marks the connection as a serial line.
    meter.settings.Type = 0;
    // sizeof counts the closing NUL, hence the -1: sizeof("serial:") is 8, so the device starts at
    // index 7.
    meter.serialDevice = fields[1].mid(int(sizeof("serial:")) - 1);
    if (meter.serialDevice.isEmpty())
        return Refusal(UsageProblem::MissingValue, kOption, QString(), QStringLiteral("serial:УСТРОЙСТВО"));
    // Baud and address start from the defaults, so a line that omits them keeps the command line's
    // values.
    int baud = meter.settings.Baudrate;
    int address = meter.settings.NetAddr;
    // The first two plain fields are the baud and then the address, by position:
    // "m,serial:/dev/ttyS0,9600,5" gives baud 9600 and address 5, while
    // "m,serial:/dev/ttyS0,modem:123" keeps both defaults.
    if (next < fields.size() && !fields[next].startsWith(QLatin1String("modem:"))) {
        if (auto error = ParseInteger(kOption, fields[next++], kBaudRange, baud)) return error;
        baudGiven = true;
    }
    if (next < fields.size() && !fields[next].startsWith(QLatin1String("modem:"))) {
        if (auto error = ParseInteger(kOption, fields[next++], kAddressRange, address)) return error;
    }
    // Both are written to the meter only once both have parsed.
    meter.settings.Baudrate = baud;
    meter.settings.NetAddr = address;
    // A modem field, if present, must come after the speed and the address; it sets the number and
    // turns the modem on.
    if (next < fields.size() && fields[next].startsWith(QLatin1String("modem:"))) {
        const QString number = fields[next++].mid(int(sizeof("modem:")) - 1);
        if (auto error = CheckDialNumber(kOption, number)) return error;
        meter.modemNumber = number;
        meter.settings.Modem = true;
    }
    return std::nullopt;
}

std::optional<UsageError> ParseLine(const QString& line, const MeterTarget& defaults, MeterTarget& meter)
{
    // Fields are split on commas and trimmed, so spaces around a comma do not matter.
    QStringList fields = line.split(QLatin1Char(','));
    for (QString& field : fields)
        field = field.trimmed();
    // The key=value fields end the line; the connection's fields come before them.
    QStringList keyed;
    // key=value fields are taken off the end while more than two fields remain, so the name and
    // the connection are never taken; prepend keeps their order. "a,tcp:h,tz=UTC,site=n" leaves
    // [a, tcp:h] and keyed [tz=UTC, site=n].
    while (fields.size() > 2 && IsKeyValueField(fields.back()))
        keyed.prepend(fields.takeLast());
    // The meter starts from the defaults on every line, so nothing carries over from an earlier
    // line.
    meter = defaults;
    meter.name = fields[0];
    if (auto error = CheckName(meter.name)) return error;
    // The name is checked before the field count, so a bad lone name is refused as a name.
    if (fields.size() < 2) return Refusal(UsageProblem::MissingTargetConnection, kOption);
    for (qsizetype i = 1; i < fields.size(); ++i)
        if (auto error = CheckNoControlCharacter(kOption, fields[i])) return error;
    // next is the first field after the connection field; each connection parser moves it past the
    // fields it takes.
    qsizetype next = 2;
    bool baudGiven = false;
    if (fields[1].startsWith(QLatin1String("tcp:"))) {
        // mid(4) drops "tcp:"; a tcp connection takes no further fields, so next stays at 2.
        if (auto error = ParseTcpTargetField(kOption, fields[1].mid(4), meter)) return error;
    } else if (fields[1].startsWith(QLatin1String("rtu-tcp:"))) {
        if (auto error = ParseRtuTcpTargetFields(kOption, fields, next, meter)) return error;
    } else if (fields[1].startsWith(QLatin1String("serial:"))) {
        if (auto error = ParseSerialFields(fields, next, meter, baudGiven)) return error;
    } else {
        return Refusal(UsageProblem::MissingTargetConnection, kOption, fields[1]);
    }
    // Any plain field left that no parser took is refused by name.
    if (next < fields.size()) return Refusal(UsageProblem::UnexpectedTargetField, kOption, fields[next]);
    // A positional speed and a baud= field together are refused as a repeat, not settled by order.
    if (baudGiven)
        for (const QString& field : keyed)
            if (field.startsWith(QLatin1String("baud="))) return Refusal(UsageProblem::Repeated, kOption, field);
    return ApplyKeyValueFields(kOption, keyed, meter);
}

} // namespace

// Lines are parsed in order, and the first error ends the parse. Comment and blank lines still
// count, so a reported line number matches the file.
std::variant<std::vector<MeterTarget>, UsageError> ParseTargets(const QString& text, const MeterTarget& defaults)
{
    std::vector<MeterTarget> meters;
    QSet<QString> folders;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        MeterTarget meter;
        if (auto error = ParseLine(line, defaults, meter)) {
            // Line numbers start at 1.
            error->line = int(i + 1);
            return *error;
        }
        // Folders are compared as a case-blind file system would.
        const QString folder = MeterFolderName(meter.name).toCaseFolded();
        if (folders.contains(folder))
            return Refusal(UsageProblem::DuplicateName, kOption, meter.name, QString(), int(i + 1));
        folders.insert(folder);
        // Position counts only the meters accepted before this one, not the lines.
        meter.position = int(meters.size());
        meters.push_back(meter);
    }
    // A file with only blank or comment lines is refused.
    if (meters.empty()) return Refusal(UsageProblem::NoMeters, kOption);
    return meters;
}
