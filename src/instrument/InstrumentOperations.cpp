// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/InstrumentOperations.h"

#include "instrument/RegisterBlocks.h"
#include "instrument/RegisterExchange.h"
#include "link/ModbusFunctions.h"

#include <array>

namespace {

// Three texts per operation for `report`: the first names the operation while it runs, the second
// and third read as its failure and its success.
const OperationTexts kReadCurrentData { "Чтение данных", "Ошибка чтения", "Данные считаны" };
const OperationTexts kReadClock { "Чтение времени и даты", "Ошибка чтения", "Данные считаны" };
const OperationTexts kWriteClock { "Запись времени и даты", "Ошибка записи", "Запись выполнена" };
const OperationTexts kReadCommParams { "Чтение параметров коммуникации", "Ошибка чтения",
    "Параметры коммуникации считаны" };
const OperationTexts kWriteCommParams { "Запись параметров коммуникации", "Ошибка записи", "Запись выполнена" };
// Reading the configuration shows the same texts as reading current data.
const OperationTexts kReadConfig { "Чтение данных", "Ошибка чтения", "Данные считаны" };
const OperationTexts kWriteConfig { "Запись конфигурации", "Ошибка записи", "Запись выполнена" };

// The common read: `Bytes` sizes the buffer at compile time, ReadRegisterBlock exchanges and fills
// it, and `decode` runs only on a successful outcome; otherwise the record stays as ReadResult
// leaves it by default.
template <typename Record, std::size_t Bytes>
Task<ReadResult<Record>> readBlock(Exchange& exchange, OperationReport& report, std::uint8_t function,
    std::uint16_t first, const OperationTexts& texts, Record (*decode)(std::span<const std::uint8_t>))
{
    // Zero-filled and kept in the coroutine's frame, so it stays alive while ReadRegisterBlock is
    // suspended and writes into it.
    std::array<std::uint8_t, Bytes> data {};
    ReadResult<Record> result;
    result.outcome = co_await ReadRegisterBlock(exchange, report, function, first, data, texts);
    if (result.outcome.ok()) result.record = decode(data);
    co_return result;
}

} // namespace

Task<ReadResult<CurrentData>> ReadCurrentData(Exchange& exchange, OperationReport& report)
{
    // Not a coroutine itself: it returns readBlock's task, which holds `exchange` and `report` by
    // reference, hence the lifetime rule in the header.
    return readBlock<CurrentData, RegisterBlocks::CurrentDataBytes>(exchange, report, Modbus::ReadInputRegisters,
        RegisterBlocks::CurrentDataFirst, kReadCurrentData, DecodeCurrentData);
}

Task<ReadResult<ClockData>> ReadClock(Exchange& exchange, OperationReport& report)
{
    return readBlock<ClockData, RegisterBlocks::ClockBytes>(exchange, report, Modbus::ReadHoldingRegisters,
        RegisterBlocks::ClockFirst, kReadClock, DecodeClock);
}

Task<OperationOutcome> WriteClock(Exchange& exchange, OperationReport& report, const ClockData& clock)
{
    // Encoded before the first suspension and kept in this coroutine's frame while
    // WriteRegisterBlock runs; `clock` is read only here.
    const auto values = EncodeClock(clock);
    co_return co_await WriteRegisterBlock(exchange, report, RegisterBlocks::ClockFirst, values, kWriteClock);
}

Task<ReadResult<CommParams>> ReadCommParams(Exchange& exchange, OperationReport& report)
{
    return readBlock<CommParams, RegisterBlocks::CommParamsBytes>(exchange, report, Modbus::ReadHoldingRegisters,
        RegisterBlocks::CommParamsFirst, kReadCommParams, DecodeCommParams);
}

Task<OperationOutcome> WriteCommParams(Exchange& exchange, OperationReport& report, const CommParams& params)
{
    const auto values = EncodeCommParams(params);
    co_return co_await WriteRegisterBlock(exchange, report, RegisterBlocks::CommParamsFirst, values, kWriteCommParams);
}

Task<ReadResult<ConfigReading>> ReadConfig(Exchange& exchange, OperationReport& report)
{
    // Read from ConfigReadFirst, which takes in the clock, while WriteConfig starts at
    // ConfigWriteFirst after it, so the two blocks differ in size.
    return readBlock<ConfigReading, RegisterBlocks::ConfigReadBytes>(exchange, report, Modbus::ReadHoldingRegisters,
        RegisterBlocks::ConfigReadFirst, kReadConfig, DecodeConfig);
}

Task<OperationOutcome> WriteConfig(Exchange& exchange, OperationReport& report, const ConfigWriteData& config)
{
    const auto values = EncodeConfig(config);
    co_return co_await WriteRegisterBlock(exchange, report, RegisterBlocks::ConfigWriteFirst, values, kWriteConfig);
}
