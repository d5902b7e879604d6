// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ConfigReport.h"

#include "instrument/NameTables.h"
#include "instrument/NumberTexts.h"
#include "text/Cp1251.h"

#include <cstdio>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// printf with a bounded buffer; the report's numbers are short.
QString formatted(const char* format, int a, int b, int c)
{
    // The buffer holds 64 bytes, and snprintf cuts longer output short rather than writing past
    // the end; three int fields with their separators stay well under that.
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return QString::fromLatin1(text);
}

// Each report line is the label, a tab, the value, then the unit (empty by default) and CR LF. The
// label and unit are UTF-8 literals, so the whole text stays a QString until it is converted once
// at the end.
QString line(const char* label, const QString& value, const char* unit = "")
{
    return QString::fromUtf8(label) + QLatin1Char('\t') + value + QString::fromUtf8(unit) + kLineEnd;
}

} // namespace

QString ConfigReportFileName(std::uint16_t serialNumber)
{
    // The serial number is not padded, so serial 42 gives "ZIMRA_Conf42.txt".
    return QStringLiteral("ZIMRA_Conf%1.txt").arg(serialNumber);
}

QByteArray ConfigReportBytes(const ConfigData& c, const DeviceTime& t, const QString& diameterText)
{
    char serial[16];
    // "%5u" right-aligns to at least five characters, so serial 42 prints as three spaces and
    // "42", while the file name uses no padding.
    std::snprintf(serial, sizeof serial, "%5u", unsigned { c.SerialNumber });

    QString text;
    text += line("ЗИМРА Заводской номер :", QString::fromLatin1(serial));
    // The date and time fields print as signed 16-bit numbers, zero-padded.
    text += line("Дата чтения конфигурации: ", formatted("%02d.%02d.%04d", t.Day, t.Month, t.Year));
    // The extra kLineEnd leaves a blank line between the read date and time and the configuration
    // values.
    text += line("Время чтения конфигурации: ", formatted("%02d:%02d:%02d", t.Hour, t.Minute, t.Second)) + kLineEnd;
    // The diameter comes from the caller's text, not from ConfigData, so the report shows whatever
    // the list holds when it is saved.
    text += line("Условный диаметр:", diameterText, " мм");
    text += line("Коэффициент преобразования:", ReportFloatText(c.ConversionCoefficient));
    text += line("Максимальный расход:", ReportFloatText(c.MaxFlow), " м3/ч");
    text += line("Число разрядов:", QString::number(c.DigitCount));
    text += line("Коррекция частоты:", ReportFloatText(c.FrequencyCorrection), " Гц");
    text += line("Переходная частота:", ReportFloatText(c.TransitionFrequency), " Гц");
    text += line("Напряжение смещения нуля:", ReportFloatText(c.ZeroOffsetVoltage), " В");
    text += line("Коэффициент деления:", QString::number(c.DivisionCoefficient));
    text += line("Число каналов:", QString::number(c.ChannelCount));
    text += line("Минимальная частота:", ReportFloatText(c.MinFrequency), " Гц");
    text += line("Число циклов захвата:", QString::number(c.CaptureCycles));
    text += line("Зондирующий импульс:", NameOrIndex(ProbePulseNames(), c.ProbePulseIndex));
    text += line("Чувствительность:", NameOrIndex(SensitivityNames(), c.SensitivityIndex));
    text += line("Время отключения дисплея:", NameOrIndex(DisplayOffNames(), c.DisplayOffIndex));
    // The assembled text is converted to Windows-1251 in one step, so every Cyrillic label and
    // unit is encoded the same way.
    return ToCp1251(text);
}
