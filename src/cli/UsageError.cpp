// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/UsageError.h"

namespace {

// Control characters written out, so a value never breaks the message's line or the terminal.
QString Escaped(const QString& text)
{
    // Printable characters pass as they are; \n, \r and \t keep their usual escapes; any other
    // control character becomes \x with at least two uppercase hex digits, so U+0007 shows as
    // \x07.
    QString shown;
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control) {
            shown += c;
        } else if (c == QLatin1Char('\n')) {
            shown += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            shown += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            shown += QStringLiteral("\\t");
        } else {
            shown += QStringLiteral("\\x")
                + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    }
    return shown;
}

// The value is escaped first and then set between « and ».
QString Quoted(const QString& text)
{
    return QStringLiteral("«%1»").arg(Escaped(text));
}

// Each problem has its own Russian reason; where a case uses the user's value, it is quoted and
// escaped, while detail is put in as given.
QString Reason(const UsageError& e)
{
    switch (e.problem) {
    case UsageProblem::UnknownOption:
        return QStringLiteral("неизвестный параметр");
    case UsageProblem::MissingValue:
        return QStringLiteral("не указано значение (%1)").arg(e.detail);
    case UsageProblem::NotANumber:
        // detail names the range or the kind of number expected; value is what was typed.
        return QStringLiteral("ожидается целое число %1, дано %2").arg(e.detail, Quoted(e.value));
    case UsageProblem::OutOfRange:
        // Here the value is put in without quotes.
        return QStringLiteral("число вне диапазона %1: %2").arg(e.detail, e.value);
    case UsageProblem::UnknownChoice:
        return QStringLiteral("допустимо %1, дано %2").arg(e.detail, Quoted(e.value));
    case UsageProblem::BadHost:
        return QStringLiteral("неверный адрес %1: %2").arg(Quoted(e.value), e.detail);
    case UsageProblem::BadDialNumber:
        return QStringLiteral(
            "номер телефона %1 содержит недопустимые знаки (допустимы цифры, пробел и + * # , - P T W)")
            .arg(Quoted(e.value));
    case UsageProblem::BadName:
        return QStringLiteral("неверное имя прибора %1: %2").arg(Quoted(e.value), e.detail);
    case UsageProblem::DuplicateName:
        return QStringLiteral("имя прибора %1 уже встречалось (папки отчётов совпали бы)").arg(Quoted(e.value));
    case UsageProblem::MissingCommand:
        return QStringLiteral("не указана команда: current, clock, comm, config, archive или export");
    case UsageProblem::UnknownCommand:
        return QStringLiteral("неизвестная команда %1").arg(Quoted(e.value));
    case UsageProblem::UnexpectedArgument:
        return QStringLiteral("лишний аргумент %1").arg(Quoted(e.value));
    case UsageProblem::Repeated:
        // A repeat that names the value quotes it; one without a value gets the short form.
        if (!e.value.isEmpty()) return QStringLiteral("параметр указан дважды: %1").arg(Quoted(e.value));
        return QStringLiteral("параметр указан дважды");
    case UsageProblem::NotForCommand:
        return QStringLiteral("не применяется к команде %1").arg(e.detail);
    case UsageProblem::ConflictsWith:
        return QStringLiteral("нельзя указывать вместе с %1").arg(e.detail);
    case UsageProblem::NoConnection:
        return QStringLiteral("не указано соединение: --tcp, --rtu-tcp, --serial, --settings или --targets");
    case UsageProblem::NeedsSerialDevice:
        return QStringLiteral("файл задаёт последовательный порт номером в списке окна; укажите устройство в --serial");
    case UsageProblem::NeedsModemNumber:
        return QStringLiteral("соединение через модем требует номера в --modem");
    case UsageProblem::FileUnreadable:
        return QStringLiteral("не удалось прочитать файл %1: %2").arg(Quoted(e.value), e.detail);
    case UsageProblem::MissingTargetConnection:
        return QStringLiteral("после имени прибора ожидается tcp:ХОСТ[:ПОРТ][@UNIT], "
                              "rtu-tcp:ХОСТ:ПОРТ[,адрес] или serial:УСТРОЙСТВО[,скорость[,адрес]]");
    case UsageProblem::UnexpectedTargetField:
        return QStringLiteral("лишнее поле %1").arg(Quoted(e.value));
    case UsageProblem::BadTargetField:
        return QStringLiteral("поле %1: %2").arg(Quoted(e.value), e.detail);
    case UsageProblem::NoMeters:
        return QStringLiteral("в файле нет ни одного прибора");
    case UsageProblem::ControlCharacter:
        return QStringLiteral("управляющий знак в значении %1").arg(Quoted(e.value));
    // The store and MQTT refusals carry their whole reason in detail.
    case UsageProblem::BadStore:
        return e.detail;
    case UsageProblem::BadMqtt:
        return e.detail;
    case UsageProblem::NeedsMqtt:
        return QStringLiteral("действует только вместе с --mqtt");
    case UsageProblem::NeedsMqtts:
        return QStringLiteral("действует только вместе с --mqtt mqtts://");
    case UsageProblem::NeedsStore:
        return QStringLiteral("действует только вместе с --db");
    case UsageProblem::NeedsRetry:
        return QStringLiteral("действует только вместе с --retry");
    case UsageProblem::NeedsSetNow:
        return QStringLiteral("действует только вместе с clock --set-now");
    case UsageProblem::NotADate:
        return QStringLiteral("ожидается дата ГГГГ-ММ-ДД или дата и время ГГГГ-ММ-ДДTЧЧ:ММ[:СС][Z|+ЧЧ:ММ], дано %1")
            .arg(Quoted(e.value));
    case UsageProblem::DatesReversed:
        // detail names the other date, against which this one is later.
        return QStringLiteral("дата позже даты %1").arg(e.detail);
    case UsageProblem::ReportNeedsOneMeter:
        return QStringLiteral("отчёт %1 составляется для одного прибора: укажите --meter один раз")
            .arg(Quoted(e.value));
    case UsageProblem::BadTimeZone:
        return QStringLiteral("неизвестный часовой пояс %1 (ожидается имя пояса, например Europe/Moscow или UTC)")
            .arg(Quoted(e.value));
    case UsageProblem::BadShard:
        return QStringLiteral("ожидается K/N (часть K из N, 1 <= K <= N), дано %1").arg(Quoted(e.value));
    case UsageProblem::NeedsTargets:
        return QStringLiteral("применяется только вместе с --targets");
    case UsageProblem::StoppedWhileReading:
        return QStringLiteral("остановлено во время чтения файла %1").arg(Quoted(e.value));
    }
    // A problem outside the listed cases gives an empty reason.
    return {};
}

} // namespace

// Puts together "where: reason" for printing after the program's name.
QString UsageErrorText(const UsageError& error)
{
    // A refusal of the whole command line (no command, no connection) names no option:
    // the program's name before it is enough.
    if (error.option.isEmpty()) return Reason(error);
    const QString where
        = error.line > 0 ? QStringLiteral("%1, строка %2").arg(error.option).arg(error.line) : error.option;
    // The two-argument arg fills both places in one pass, so a % in the reason is never taken as a
    // place to fill.
    return QStringLiteral("%1: %2").arg(where, Reason(error));
}
