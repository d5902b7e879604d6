// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ConfigEntry.h"

#include "instrument/FloatEntry.h"
#include "text/IntegerText.h"

namespace {

// One step of the check: takes its field into the record or refuses.
class ConfigChecker {
public:
    // Starts from the stored record with no refusal. Fields are overwritten one at a time as their
    // checks pass.
    ConfigChecker(const ConfigWriteData& stored, QChar decimalPoint)
        : check_ { stored, {}, nullptr }
        , decimalPoint_(decimalPoint)
    {
    }

    void floatField(const QString& text, float ConfigWriteData::*field, const char* refusal, const char* widget)
    {
        // After any step has refused, every later step does nothing. So the first refusal in call
        // order is the one reported, and the caller needs no check between calls.
        if (refused()) return;
        // The text is parsed with the decimal separator that was passed to CheckConfigInput.
        const std::optional<float> value = StrToFloat(text, decimalPoint_);
        if (!value) return refuse(refusal, widget);
        check_.stored.*field = *value;
    }

    void listField(
        int index, std::uint16_t ConfigWriteData::*field, int firstValue, const char* refusal, const char* widget)
    {
        if (refused()) return;
        if (index < 0) return refuse(refusal, widget);
        // The list index plus firstValue is the register value. With firstValue 2, the first item
        // (index 0) is stored as 2.
        check_.stored.*field = static_cast<std::uint16_t>(index + firstValue);
    }

    void serialNumber(const QString& text)
    {
        if (refused()) return;
        const std::optional<std::int32_t> number = StrToInt(text);
        if (!number) return refuse("Ошибка ввода заводского номера", "Edit4");
        // There is no range check: only the low 16 bits are kept, so 70000 becomes 4464.
        check_.stored.SerialNumber = static_cast<std::uint16_t>(*number);
    }

    EntryCheck<ConfigWriteData> result() const { return check_; }

private:
    // Inside this class only refuse sets the refusal, and nothing clears it.
    bool refused() const { return !check_.accepted(); }
    void refuse(const char* message, const char* widget)
    {
        check_.refusal = QString::fromUtf8(message);
        check_.field = widget;
    }

    EntryCheck<ConfigWriteData> check_;
    QChar decimalPoint_;
};

} // namespace

// The calls follow the window's field order, not the register order. That order decides which of
// several bad fields is the one reported.
EntryCheck<ConfigWriteData> CheckConfigInput(const ConfigEntry& e, const ConfigWriteData& stored, QChar decimalPoint)
{
    using C = ConfigWriteData;
    ConfigChecker c(stored, decimalPoint);
    c.serialNumber(e.serialNumber);
    c.listField(e.diameterIndex, &C::DiameterIndex, 0, "Ошибка ввода условного диаметра", "ComboBox11");
    c.floatField(
        e.conversionCoefficient, &C::ConversionCoefficient, "Ошибка ввода коэффициента преобразования", "Edit5");
    c.floatField(e.maxFlow, &C::MaxFlow, "Ошибка ввода максимального расхода", "Edit6");
    c.listField(e.digitCountIndex, &C::DigitCount, 0, "Ошибка ввода числа разрядов", "ComboBox10");
    c.floatField(e.frequencyCorrection, &C::FrequencyCorrection, "Ошибка ввода коррекции частоты", "Edit8");
    c.floatField(e.transitionFrequency, &C::TransitionFrequency, "Ошибка ввода переходной частоты", "Edit9");
    c.floatField(e.zeroOffsetVoltage, &C::ZeroOffsetVoltage, "Ошибка ввода смещения нуля", "Edit10");
    // The division list starts at 2 and the channel list at 1. Every other list stores its index
    // unchanged.
    c.listField(e.divisionIndex, &C::DivisionCoefficient, 2, "Ошибка ввода коэффициента деления", "ComboBox1");
    c.listField(e.channelIndex, &C::ChannelCount, 1, "Ошибка ввода числа каналов", "ComboBox6");
    c.floatField(e.minFrequency, &C::MinFrequency, "Ошибка ввода минимальной частоты", "Edit11");
    c.listField(e.captureCyclesIndex, &C::CaptureCycles, 0, "Ошибка ввода числа циклов захвата", "ComboBox7");
    c.listField(e.probePulseIndex, &C::ProbePulseIndex, 0, "Ошибка ввода вида зондирующего импульса", "ComboBox8");
    c.listField(e.sensitivityIndex, &C::SensitivityIndex, 0, "Ошибка ввода чувствительности", "ComboBox9");
    c.listField(e.displayOffIndex, &C::DisplayOffIndex, 0, "Ошибка ввода параметров отключения дисплея", "ComboBox12");
    c.floatField(e.maxPressure, &C::MaxPressure, "Ошибка ввода максимального давления", "Edit7");
    // On a refusal, the fields checked before it are already replaced in the returned record.
    return c.result();
}
