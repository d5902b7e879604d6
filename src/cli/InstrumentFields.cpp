// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InstrumentFields.h"

#include "instrument/CurrentDataTexts.h"
#include "instrument/InstrumentLists.h"
#include "instrument/NumberTexts.h"
#include "instrument/ShownFields.h"
#include "text/JsonText.h"

#include <cstdio>

namespace {

// A label's text "Расход: 12,60 м3/час" as its caption and its value; a null
// value stands for the text itself.
ReadingField FromLabel(const QString& key, const QString& labelText, const QJsonValue& value)
{
    // With 'Расход: 12,60 м3/час', colon is 6: the caption is 'Расход' and the text after the
    // two-character separator is '12,60 м3/час'. A null value is replaced by that text.
    const qsizetype colon = labelText.indexOf(QStringLiteral(": "));
    // A label without ': ' becomes the whole caption, with an empty text.
    if (colon < 0) return { key, labelText, QString(), value.isNull() ? QJsonValue(labelText) : value };
    const QString text = labelText.mid(colon + 2);
    return { key, labelText.left(colon), text, value.isNull() ? QJsonValue(text) : value };
}

// A number text with "." as JSON, the text itself where it is no number (NAN, INF).
QJsonValue NumberValue(const QString& dotText)
{
    bool ok = false;
    const double number = dotText.toDouble(&ok);
    return ok ? QJsonValue(number) : QJsonValue(dotText);
}

// A list item: its number when it is one, its text otherwise, null for no item.
ReadingField FromList(const QString& key, const QString& caption, const QStringList& items, int index)
{
    const QString text = InstrumentLists::ItemText(items, index);
    // An empty item text becomes a JSON null rather than an empty string.
    if (text.isEmpty()) return { key, caption, text, QJsonValue() };
    bool ok = false;
    // Whole-number items such as '9600' become numbers; an item toInt rejects, '1.5' say, stays
    // text.
    const int number = text.toInt(&ok);
    return { key, caption, text, ok ? QJsonValue(number) : QJsonValue(text) };
}

// A choice as a stable code for programs, with its words beside it.
ReadingField CodeField(const QString& key, const QString& caption, const QString& text, const QString& code)
{
    // An empty code becomes null. The trailing true is the flag StateField sets as textBeside,
    // keeping the words next to the code.
    return { key, caption, text, code.isEmpty() ? QJsonValue() : QJsonValue(code), true };
}

ReadingField FromCodes(const QString& key, const QString& caption, const QStringList& items, int index,
    std::initializer_list<const char*> codes)
{
    const QString text = InstrumentLists::ItemText(items, index);
    // A code needs the index inside both the item list and the codes. For the parities, index 2
    // with an item present gives 'even', while index 5 gives no code and so a null value, with the
    // text kept. initializer_list has no operator[], hence begin()[index].
    const QString code = index >= 0 && index < int(codes.size()) && !text.isEmpty()
        ? QString::fromLatin1(codes.begin()[index])
        : QString();
    return CodeField(key, caption, text, code);
}

// A list item that is a quantity ("50 мс", "18 В"): its number, its unit being in the key.
ReadingField FromQuantities(const QString& key, const QString& caption, const QStringList& items, int index)
{
    const QString text = InstrumentLists::ItemText(items, index);
    bool ok = false;
    // Only the first word is read: '50 мс' gives 50 and '18 В' gives 18. An item without a leading
    // number gets null.
    const int number = text.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return { key, caption, text, ok ? QJsonValue(number) : QJsonValue() };
}

// The edit's text for people; for programs the shortest decimal that gives back the instrument's float.
ReadingField FloatField(const QString& key, const QString& caption, float value, QChar decimalPoint)
{
    // Where JsonFloat gives null, the value falls back to the float's text with '.', so programs
    // still get a string; the shown text uses the locale separator.
    const QJsonValue number = JsonFloat(value);
    return { key, caption, FloatText(value, decimalPoint),
        number.isNull() ? QJsonValue(FloatText(value, QLatin1Char('.'))) : number };
}

ReadingField CountField(const QString& key, const QString& caption, const QString& text)
{
    // QString::toLongLong gives 0 for text it cannot read, so an empty or non-numeric count is
    // reported as 0.
    return { key, caption, text, QJsonValue(text.toLongLong()) };
}

// "Состояние: нет сигнала" as the code "no_signal" with its words beside.
ReadingField StateField(const QString& labelText)
{
    ReadingField field = FromLabel(QStringLiteral("state"), labelText, QJsonValue());
    // Any state text without 'нет сигнала', an empty one included, is reported as 'normal'.
    field.value
        = field.text.contains(QStringLiteral("нет сигнала")) ? QStringLiteral("no_signal") : QStringLiteral("normal");
    field.textBeside = true;
    return field;
}

// "Никогда" or "Через 5 минут": the minutes, none for never, and the words beside.
ReadingField DisplayOffField(int index)
{
    const QString text = InstrumentLists::ItemText(InstrumentLists::DisplayOff(), index);
    bool ok = false;
    // The second word holds the minutes: 'Через 5 минут' gives 5. 'Никогда' has no second word, so
    // toInt fails and the value is null for never.
    const int minutes = text.section(QLatin1Char(' '), 1, 1).toInt(&ok);
    return { QStringLiteral("display_off_min"), QStringLiteral("Отключение дисплея"), text,
        ok ? QJsonValue(minutes) : QJsonValue(), true };
}

// A label showing a float: for programs the float itself, null when it is no number.
ReadingField FloatLabel(const QString& key, const QString& labelText, float value)
{
    ReadingField field = FromLabel(key, labelText, QJsonValue());
    // Unlike FloatField there is no text fallback here: a float JsonFloat cannot express stays
    // null.
    field.value = JsonFloat(value);
    return field;
}

// The window shows totals and hours with "." whatever the locale; the lines of
// mirat-read follow one rule for every number, the locale's separator.
ReadingField WithDecimalPoint(ReadingField field, QChar decimalPoint)
{
    // Only the shown text changes: '123.45' becomes '123,45' with ','. The JSON value was already
    // taken from the dot text, so it stays a number.
    field.text.replace(QLatin1Char('.'), decimalPoint);
    return field;
}

} // namespace

QString DeviceTimeIso(const DeviceTime& t)
{
    // Fields are zero-padded and there is no zone suffix, since this is the instrument's own local
    // time.
    char text[48];
    std::snprintf(
        text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
    return QString::fromLatin1(text);
}

ReadingFields CurrentDataFields(const CurrentData& d, QChar decimalPoint)
{
    // All label texts are built once with the caller's separator. Each field below takes its
    // caption and text from one of them, while the JSON values come from the raw readings.
    const CurrentDataTexts t = MakeCurrentDataTexts(d, decimalPoint);
    return {
        FromLabel(QStringLiteral("serial_number"), t.serialNumber, int(d.SerialNumber)),
        FloatLabel(QStringLiteral("flow_m3h"), t.flow, d.FlowRate),
        WithDecimalPoint(FromLabel(QStringLiteral("forward_total_m3"), t.forwardTotal,
                             NumberValue(TotalText(d.ForwardTotal, d.ForwardDecimals))),
            decimalPoint),
        WithDecimalPoint(FromLabel(QStringLiteral("reverse_total_m3"), t.reverseTotal,
                             NumberValue(TotalText(d.ReverseTotal, d.ReverseDecimals))),
            decimalPoint),
        WithDecimalPoint(
            FromLabel(QStringLiteral("work_time_h"), t.workTime, NumberValue(HoursText(d.WorkTime))), decimalPoint),
        WithDecimalPoint(
            FromLabel(QStringLiteral("run_time_h"), t.runTime, NumberValue(HoursText(d.RunTime))), decimalPoint),
        FloatLabel(QStringLiteral("pressure_kgf_cm2"), t.pressure, d.Pressure),
        StateField(t.state),
        // The instrument keeps its own local time and says nothing of its zone.
        FromLabel(QStringLiteral("device_time_local"), t.time, DeviceTimeIso(d.CurTime)),
        CountField(QStringLiteral("hourly_records"), QStringLiteral("Часовой архив, записей"), t.hourCount),
        CountField(QStringLiteral("daily_records"), QStringLiteral("Суточный архив, записей"), t.dayCount),
        CountField(QStringLiteral("monthly_records"), QStringLiteral("Месячный архив, записей"), t.monthCount),
    };
}

ReadingFields ClockFields(const ClockData& clock)
{
    // ShowClockFields supplies the day-of-week index: index 0 maps to the code 'sunday' and 6 to
    // 'saturday'.
    const ClockShown shown = ShowClockFields(clock);
    return {
        { QStringLiteral("device_time_local"), QStringLiteral("Часы прибора"), TimeText(clock), DeviceTimeIso(clock) },
        FromCodes(QStringLiteral("day_of_week"), QStringLiteral("День недели"), InstrumentLists::DaysOfWeek(),
            shown.dayOfWeekIndex, { "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday" }),
    };
}

ReadingField ClockDifferenceField(qint64 seconds)
{
    // The seconds appear both as text and as a JSON integer, with their sign passed through as the
    // caller computed it.
    return { QStringLiteral("clock_offset_s"), QStringLiteral("Расхождение с часами компьютера, с"),
        QString::number(seconds), QJsonValue(seconds) };
}

ReadingField ClockDifferenceFoundField(qint64 seconds)
{
    return { QStringLiteral("clock_offset_found_s"), QStringLiteral("Расхождение до установки, с"),
        QString::number(seconds), QJsonValue(seconds) };
}

ReadingField ClockSetField()
{
    // Same key as ClockLeftField with the opposite boolean, so a program reads clock_set as true
    // or false, whichever of the two was produced.
    return { QStringLiteral("clock_set"), QStringLiteral("Часы прибора установлены"),
        QStringLiteral("по часам компьютера"), true };
}

ReadingField ClockLeftField(int thresholdSeconds)
{
    // The threshold only fills the text; the value is false.
    return { QStringLiteral("clock_set"), QStringLiteral("Часы прибора установлены"),
        QStringLiteral("нет, расхождение не больше %1 с").arg(thresholdSeconds), false };
}

ReadingFields CommParamsFields(const CommParams& params)
{
    // For ip_address the shown text is also the value; tcp_port and network_number take their
    // values from params, not from the shown text.
    const CommParamsShown s = ShowCommParamsFields(params);
    return {
        { QStringLiteral("network_number"), QStringLiteral("Сетевой номер"), s.networkNumber,
            int(params.NetworkNumber) },
        FromList(QStringLiteral("speed_bps"), QStringLiteral("Скорость"), InstrumentLists::Speeds(), s.speedIndex),
        FromList(
            QStringLiteral("data_bits"), QStringLiteral("Биты данных"), InstrumentLists::DataBits(), s.dataBitsIndex),
        FromCodes(QStringLiteral("parity"), QStringLiteral("Четность"), InstrumentLists::Parities(), s.parityIndex,
            { "none", "odd", "even", "mark", "space" }),
        FromList(
            QStringLiteral("stop_bits"), QStringLiteral("Стоп биты"), InstrumentLists::StopBits(), s.stopBitsIndex),
        FromQuantities(
            QStringLiteral("timeout_ms"), QStringLiteral("Таймаут"), InstrumentLists::Timeouts(), s.timeoutIndex),
        { QStringLiteral("ip_address"), QStringLiteral("IP адрес"), s.ipAddress, s.ipAddress },
        { QStringLiteral("tcp_port"), QStringLiteral("Порт"), s.tcpPort, int(params.TcpPort) },
    };
}

ReadingFields ConfigFields(const ConfigData& c, QChar decimalPoint)
{
    // The Show call turns each raw setting into a list index. FromList, FromQuantities and
    // DisplayOffField each turn an index with no item into a null value.
    const ConfigShown s = ShowConfigFields(c, decimalPoint);
    return {
        { QStringLiteral("serial_number"), QStringLiteral("Зав. номер"), s.serialNumber, int(c.SerialNumber) },
        FromList(QStringLiteral("diameter_mm"), QStringLiteral("Условный диаметр, мм"), InstrumentLists::Diameters(),
            s.diameterIndex),
        FloatField(QStringLiteral("conversion_coefficient"), QStringLiteral("Коэф. преобразования"),
            c.ConversionCoefficient, decimalPoint),
        FloatField(
            QStringLiteral("max_flow_m3h"), QStringLiteral("Максимальный расход, м3/ч"), c.MaxFlow, decimalPoint),
        FromList(QStringLiteral("digit_count"), QStringLiteral("Число разрядов"), InstrumentLists::DigitCounts(),
            s.digitCountIndex),
        FloatField(QStringLiteral("frequency_correction_hz"), QStringLiteral("Коррекция частоты, Гц"),
            c.FrequencyCorrection, decimalPoint),
        FloatField(QStringLiteral("transition_frequency_hz"), QStringLiteral("Переходная частота, Гц"),
            c.TransitionFrequency, decimalPoint),
        FloatField(QStringLiteral("zero_offset_voltage_v"), QStringLiteral("Напряжение смещения нуля, В"),
            c.ZeroOffsetVoltage, decimalPoint),
        FromList(QStringLiteral("division_coefficient"), QStringLiteral("Коэффициент деления"),
            InstrumentLists::Divisions(), s.divisionIndex),
        FromList(QStringLiteral("channel_count"), QStringLiteral("Число каналов"), InstrumentLists::Channels(),
            s.channelIndex),
        FloatField(QStringLiteral("min_frequency_hz"), QStringLiteral("Минимальная частота, Гц"), c.MinFrequency,
            decimalPoint),
        FromList(QStringLiteral("capture_cycles"), QStringLiteral("Число циклов захвата"),
            InstrumentLists::CaptureCycles(), s.captureCyclesIndex),
        FromQuantities(QStringLiteral("probe_pulse_v"), QStringLiteral("Зондирующий импульс"),
            InstrumentLists::ProbePulses(), s.probePulseIndex),
        FromQuantities(QStringLiteral("sensitivity_mv"), QStringLiteral("Чувствительность"),
            InstrumentLists::Sensitivities(), s.sensitivityIndex),
        DisplayOffField(s.displayOffIndex),
        FloatField(QStringLiteral("max_pressure_kgf_cm2"), QStringLiteral("Максимальное давление, кг/см2"),
            c.MaxPressure, decimalPoint),
    };
}
