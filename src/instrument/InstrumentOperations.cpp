#include "instrument/InstrumentOperations.h"

#include "instrument/RegisterBlocks.h"
#include "instrument/RegisterExchange.h"
#include "link/ModbusFunctions.h"

#include <array>

namespace {

const OperationTexts kReadCurrentData { "Чтение данных", "Ошибка чтения", "Данные считаны" };
const OperationTexts kReadClock { "Чтение времени и даты", "Ошибка чтения", "Данные считаны" };
const OperationTexts kWriteClock { "Запись времени и даты", "Ошибка записи", "Запись выполнена" };
const OperationTexts kReadCommParams { "Чтение параметров коммуникации", "Ошибка чтения",
    "Параметры коммуникации считаны" };
const OperationTexts kWriteCommParams { "Запись параметров коммуникации", "Ошибка записи", "Запись выполнена" };
const OperationTexts kReadConfig { "Чтение данных", "Ошибка чтения", "Данные считаны" };
const OperationTexts kWriteConfig { "Запись конфигурации", "Ошибка записи", "Запись выполнена" };

template <std::size_t Bytes, typename Decode>
auto readBlock(Exchange& exchange, OperationReport& report, std::uint8_t function, std::uint16_t first,
    const OperationTexts& texts, Decode decode)
{
    std::array<std::uint8_t, Bytes> data {};
    ReadResult<decltype(decode(data))> result;
    result.outcome = ReadRegisterBlock(exchange, report, function, first, data, texts);
    if (result.outcome.ok()) result.record = decode(data);
    return result;
}

} // namespace

ReadResult<CurrentData> ReadCurrentData(Exchange& exchange, OperationReport& report)
{
    return readBlock<RegisterBlocks::CurrentDataBytes>(exchange, report, Modbus::ReadInputRegisters,
        RegisterBlocks::CurrentDataFirst, kReadCurrentData,
        [](std::span<const std::uint8_t> bytes) { return DecodeCurrentData(bytes); });
}

ReadResult<ClockData> ReadClock(Exchange& exchange, OperationReport& report)
{
    return readBlock<RegisterBlocks::ClockBytes>(exchange, report, Modbus::ReadHoldingRegisters,
        RegisterBlocks::ClockFirst, kReadClock, [](std::span<const std::uint8_t> bytes) { return DecodeClock(bytes); });
}

OperationOutcome WriteClock(Exchange& exchange, OperationReport& report, const ClockData& clock)
{
    return WriteRegisterBlock(exchange, report, RegisterBlocks::ClockFirst, EncodeClock(clock), kWriteClock);
}

ReadResult<CommParams> ReadCommParams(Exchange& exchange, OperationReport& report)
{
    return readBlock<RegisterBlocks::CommParamsBytes>(exchange, report, Modbus::ReadHoldingRegisters,
        RegisterBlocks::CommParamsFirst, kReadCommParams,
        [](std::span<const std::uint8_t> bytes) { return DecodeCommParams(bytes); });
}

OperationOutcome WriteCommParams(Exchange& exchange, OperationReport& report, const CommParams& params)
{
    return WriteRegisterBlock(
        exchange, report, RegisterBlocks::CommParamsFirst, EncodeCommParams(params), kWriteCommParams);
}

ReadResult<ConfigReading> ReadConfig(Exchange& exchange, OperationReport& report)
{
    return readBlock<RegisterBlocks::ConfigReadBytes>(exchange, report, Modbus::ReadHoldingRegisters,
        RegisterBlocks::ConfigReadFirst, kReadConfig,
        [](std::span<const std::uint8_t> bytes) { return DecodeConfig(bytes); });
}

OperationOutcome WriteConfig(Exchange& exchange, OperationReport& report, const ConfigWriteData& config)
{
    return WriteRegisterBlock(exchange, report, RegisterBlocks::ConfigWriteFirst, EncodeConfig(config), kWriteConfig);
}
