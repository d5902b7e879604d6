#include "cli/InstrumentFields.h"

#include "instrument/InstrumentLists.h"
#include "instrument/CurrentDataTexts.h"
#include "instrument/NumberTexts.h"
#include "instrument/ShownFields.h"

#include <cstdio>

namespace {

// A label's text "Расход: 12,60 м3/час" as its caption and its value; a null
// value stands for the text itself.
ReadingField FromLabel(const QString& key, const QString& labelText, const QJsonValue& value)
{
    const qsizetype colon = labelText.indexOf(QStringLiteral(": "));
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
    if (text.isEmpty()) return { key, caption, text, QJsonValue() };
    bool ok = false;
    const int number = text.toInt(&ok);
    return { key, caption, text, ok ? QJsonValue(number) : QJsonValue(text) };
}

ReadingField FloatField(const QString& key, const QString& caption, float value, QChar decimalPoint)
{
    return { key, caption, FloatText(value, decimalPoint), NumberValue(FloatText(value, QLatin1Char('.'))) };
}

ReadingField CountField(const QString& key, const QString& caption, const QString& text)
{
    return { key, caption, text, QJsonValue(text.toLongLong()) };
}

} // namespace

QString DeviceTimeIso(const DeviceTime& t)
{
    char text[48];
    std::snprintf(
        text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
    return QString::fromLatin1(text);
}

ReadingFields CurrentDataFields(const CurrentData& d, QChar decimalPoint)
{
    const CurrentDataTexts t = MakeCurrentDataTexts(d, decimalPoint);
    return {
        FromLabel(QStringLiteral("serial_number"), t.serialNumber, int(d.SerialNumber)),
        FromLabel(
            QStringLiteral("flow"), t.flow, NumberValue(FlowText(d.FlowRate, d.ForwardDecimals, QLatin1Char('.')))),
        FromLabel(
            QStringLiteral("forward_total"), t.forwardTotal, NumberValue(TotalText(d.ForwardTotal, d.ForwardDecimals))),
        FromLabel(
            QStringLiteral("reverse_total"), t.reverseTotal, NumberValue(TotalText(d.ReverseTotal, d.ReverseDecimals))),
        FromLabel(QStringLiteral("work_time"), t.workTime, NumberValue(HoursText(d.WorkTime))),
        FromLabel(QStringLiteral("run_time"), t.runTime, NumberValue(HoursText(d.RunTime))),
        FromLabel(QStringLiteral("pressure"), t.pressure, NumberValue(PressureText(d.Pressure, QLatin1Char('.')))),
        FromLabel(QStringLiteral("state"), t.state, QJsonValue()),
        FromLabel(QStringLiteral("time"), t.time, DeviceTimeIso(d.CurTime)),
        CountField(QStringLiteral("hourly_records"), QStringLiteral("Часовой архив, записей"), t.hourCount),
        CountField(QStringLiteral("daily_records"), QStringLiteral("Суточный архив, записей"), t.dayCount),
        CountField(QStringLiteral("monthly_records"), QStringLiteral("Месячный архив, записей"), t.monthCount),
    };
}

ReadingFields ClockFields(const ClockData& clock)
{
    const ClockShown shown = ShowClockFields(clock);
    return {
        { QStringLiteral("time"), QStringLiteral("Часы прибора"), TimeText(clock), DeviceTimeIso(clock) },
        FromList(QStringLiteral("day_of_week"), QStringLiteral("День недели"), InstrumentLists::DaysOfWeek(),
            shown.dayOfWeekIndex),
    };
}

ReadingField ClockDifferenceField(qint64 seconds)
{
    return { QStringLiteral("difference_seconds"), QStringLiteral("Расхождение с часами компьютера, с"),
        QString::number(seconds), QJsonValue(seconds) };
}

ReadingFields CommParamsFields(const CommParams& params)
{
    const CommParamsShown s = ShowCommParamsFields(params);
    return {
        { QStringLiteral("network_number"), QStringLiteral("Сетевой номер"), s.networkNumber,
            int(params.NetworkNumber) },
        FromList(QStringLiteral("speed"), QStringLiteral("Скорость"), InstrumentLists::Speeds(), s.speedIndex),
        FromList(QStringLiteral("data_bits"), QStringLiteral("Биты данных"), InstrumentLists::DataBits(), s.dataBitsIndex),
        FromList(QStringLiteral("parity"), QStringLiteral("Четность"), InstrumentLists::Parities(), s.parityIndex),
        FromList(QStringLiteral("stop_bits"), QStringLiteral("Стоп биты"), InstrumentLists::StopBits(), s.stopBitsIndex),
        FromList(QStringLiteral("timeout"), QStringLiteral("Таймаут"), InstrumentLists::Timeouts(), s.timeoutIndex),
        { QStringLiteral("ip_address"), QStringLiteral("IP адрес"), s.ipAddress, s.ipAddress },
        { QStringLiteral("tcp_port"), QStringLiteral("Порт"), s.tcpPort, int(params.TcpPort) },
    };
}

ReadingFields ConfigFields(const ConfigData& c, QChar decimalPoint)
{
    const ConfigShown s = ShowConfigFields(c, decimalPoint);
    return {
        { QStringLiteral("serial_number"), QStringLiteral("Зав. номер"), s.serialNumber, int(c.SerialNumber) },
        FromList(QStringLiteral("diameter"), QStringLiteral("Условный диаметр, мм"), InstrumentLists::Diameters(),
            s.diameterIndex),
        FloatField(QStringLiteral("conversion_coefficient"), QStringLiteral("Коэф. преобразования"),
            c.ConversionCoefficient, decimalPoint),
        FloatField(QStringLiteral("max_flow"), QStringLiteral("Максимальный расход, м3/ч"), c.MaxFlow, decimalPoint),
        FromList(QStringLiteral("digit_count"), QStringLiteral("Число разрядов"), InstrumentLists::DigitCounts(),
            s.digitCountIndex),
        FloatField(QStringLiteral("frequency_correction"), QStringLiteral("Коррекция частоты, Гц"),
            c.FrequencyCorrection, decimalPoint),
        FloatField(QStringLiteral("transition_frequency"), QStringLiteral("Переходная частота, Гц"),
            c.TransitionFrequency, decimalPoint),
        FloatField(QStringLiteral("zero_offset_voltage"), QStringLiteral("Напряжение смещения нуля, В"),
            c.ZeroOffsetVoltage, decimalPoint),
        FromList(QStringLiteral("division_coefficient"), QStringLiteral("Коэффициент деления"),
            InstrumentLists::Divisions(), s.divisionIndex),
        FromList(
            QStringLiteral("channel_count"), QStringLiteral("Число каналов"), InstrumentLists::Channels(), s.channelIndex),
        FloatField(
            QStringLiteral("min_frequency"), QStringLiteral("Минимальная частота, Гц"), c.MinFrequency, decimalPoint),
        FromList(QStringLiteral("capture_cycles"), QStringLiteral("Число циклов захвата"), InstrumentLists::CaptureCycles(),
            s.captureCyclesIndex),
        FromList(QStringLiteral("probe_pulse"), QStringLiteral("Зондирующий импульс"), InstrumentLists::ProbePulses(),
            s.probePulseIndex),
        FromList(QStringLiteral("sensitivity"), QStringLiteral("Чувствительность"), InstrumentLists::Sensitivities(),
            s.sensitivityIndex),
        FromList(QStringLiteral("display_off"), QStringLiteral("Отключение дисплея"), InstrumentLists::DisplayOff(),
            s.displayOffIndex),
        FloatField(QStringLiteral("max_pressure"), QStringLiteral("Максимальное давление, кг/см2"), c.MaxPressure,
            decimalPoint),
    };
}
