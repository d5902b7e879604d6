// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeterReads.h"

#include "archive/ArchiveReader.h"
#include "archive/ArchiveRecordReading.h"
#include "archive/ArchiveStore.h"
#include "cli/ArchiveReadingEnd.h"
#include "cli/ArchiveReadingOutput.h"
#include "cli/ArchiveRecordCount.h"
#include "cli/ArchiveRecordsJson.h"
#include "cli/CollectingReport.h"
#include "cli/InstrumentFields.h"
#include "cli/RetryWorth.h"
#include "cli/StoredArchiveReading.h"
#include "instrument/ConfigReportFile.h"
#include "instrument/InstrumentLists.h"
#include "instrument/InstrumentOperations.h"
#include "instrument/NumberTexts.h"
#include "instrument/OperatorTexts.h"
#include "instrument/ShownFields.h"

#include <QDateTime>
#include <QDir>

#include <cmath>
#include <memory>
#include <variant>

namespace {

MeterOutcome Ended(MeterResult result, const QString& message = {})
{
    MeterOutcome outcome;
    outcome.result = result;
    outcome.message = message;
    return outcome;
}

// The window's box texts when it showed any, else why the exchange failed.
MeterOutcome InstrumentFailure(const OperationOutcome& failed, const CollectingReport& report)
{
    MeterOutcome outcome = Ended(MeterResult::InstrumentFailed);
    outcome.worthRetrying = LineFailed(failed);
    if (!report.messages().isEmpty())
        outcome.message = report.joinedMessages();
    else if (failed.replyProblem != ReplyProblem::None)
        outcome.message = ReplyProblemMessage(failed.replyProblem, failed.exceptionCode);
    else
        outcome.message = ExchangeErrorText(failed.exchangeError);
    return outcome;
}

MeterOutcome WithValues(ReadingFields values)
{
    MeterOutcome outcome = Ended(MeterResult::Read);
    outcome.values = std::move(values);
    return outcome;
}

// The clock fields as one wall-clock reading, with no time zone on either side.
QDateTime AsWallClock(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

// The computer's local time to the nearest second, the day of the week 0 for Sunday.
ClockData ComputerClock(const QDateTime& now)
{
    const QDateTime rounded = now.addMSecs(now.time().msec() >= 500 ? 1000 - now.time().msec() : -now.time().msec());
    ClockData clock;
    clock.Second = static_cast<std::int16_t>(rounded.time().second());
    clock.Minute = static_cast<std::int16_t>(rounded.time().minute());
    clock.Hour = static_cast<std::int16_t>(rounded.time().hour());
    clock.Day = static_cast<std::int16_t>(rounded.date().day());
    clock.DayOfWeek = static_cast<std::int16_t>(rounded.date().dayOfWeek() % 7);
    clock.Month = static_cast<std::int16_t>(rounded.date().month());
    clock.Year = static_cast<std::int16_t>(rounded.date().year());
    return clock;
}

Task<MeterOutcome> ReadCurrent(ReadContext& context)
{
    CollectingReport report;
    const ReadResult<CurrentData> read = co_await ReadCurrentData(context.exchange, report);
    if (!read.ok()) co_return InstrumentFailure(read.outcome, report);
    if (context.store) context.store->identify(*read.record, QDateTime::currentDateTimeUtc());
    co_return WithValues(CurrentDataFields(*read.record, context.decimalPoint));
}

// The store knows a meter by the serial number of its current data, read first.
Task<std::optional<MeterOutcome>> IdentifyForStore(ReadContext& context)
{
    CollectingReport report;
    const ReadResult<CurrentData> read = co_await ReadCurrentData(context.exchange, report);
    if (!read.ok()) co_return InstrumentFailure(read.outcome, report);
    context.store->identify(*read.record, QDateTime::currentDateTimeUtc());
    co_return std::nullopt;
}

// The computer's clock now, in the zone the meter's clock keeps (tz=, --tz),
// else in the computer's own: its date and time are what the meter should show.
QDateTime ComputerNow(const MeterTarget& meter)
{
    const QDateTime now = QDateTime::currentDateTime();
    return meter.zone.isValid() ? now.toTimeZone(meter.zone) : now;
}

// Seconds the instrument's clock is ahead of the computer's (both as wall clocks
// of the meter's zone); none when the instrument shows an impossible time.
std::optional<qint64> ClockOffsetSeconds(const ClockData& c, const QDateTime& computer)
{
    const QDateTime device = AsWallClock(QDate(c.Year, c.Month, c.Day), QTime(c.Hour, c.Minute, c.Second));
    if (!device.isValid()) return std::nullopt;
    const qint64 ms = AsWallClock(computer.date(), computer.time()).msecsTo(device);
    return std::llround(double(ms) / 1000.0);
}

Task<MeterOutcome> ReadOrSetClock(const ReadRequest& request, ReadContext& context)
{
    CollectingReport report;
    std::optional<ClockData> clock;
    QDateTime computer;
    std::optional<qint64> offsetFound;
    bool setClock = request.setClockNow;
    if (request.setClockIfOffBySeconds) {
        const ReadResult<ClockData> first = co_await ReadClock(context.exchange, report);
        if (!first.ok()) co_return InstrumentFailure(first.outcome, report);
        computer = ComputerNow(context.meter);
        offsetFound = ClockOffsetSeconds(*first.record, computer);
        // A clock that shows an impossible time is off by any measure.
        setClock = !offsetFound || std::abs(*offsetFound) > *request.setClockIfOffBySeconds;
        if (!setClock) clock = *first.record;
    }
    if (setClock) {
        const ClockData now = ComputerClock(ComputerNow(context.meter));
        const OperationOutcome written = co_await WriteClock(context.exchange, report, now);
        if (!written.ok()) co_return InstrumentFailure(written, report);
    }
    if (!clock) {
        const ReadResult<ClockData> read = co_await ReadClock(context.exchange, report);
        if (!read.ok()) co_return InstrumentFailure(read.outcome, report);
        clock = *read.record;
        computer = ComputerNow(context.meter);
    }
    if (context.store) context.store->keepClock(*clock, computer);
    ReadingFields values = ClockFields(*clock);
    if (const std::optional<qint64> offset = ClockOffsetSeconds(*clock, computer)) {
        values.push_back(ClockDifferenceField(*offset));
    } else if (setClock) {
        co_return Ended(MeterResult::InstrumentFailed,
            QStringLiteral("Часы прибора после установки показывают невозможное время: ") + TimeText(*clock));
    }
    if (offsetFound) values.push_back(ClockDifferenceFoundField(*offsetFound));
    if (setClock) {
        values.push_back(ClockSetField());
    } else if (request.setClockIfOffBySeconds) {
        values.push_back(ClockLeftField(*request.setClockIfOffBySeconds));
    }
    co_return WithValues(std::move(values));
}

Task<MeterOutcome> ReadComm(ReadContext& context)
{
    CollectingReport report;
    const ReadResult<CommParams> read = co_await ReadCommParams(context.exchange, report);
    if (!read.ok()) co_return InstrumentFailure(read.outcome, report);
    co_return WithValues(CommParamsFields(*read.record));
}

Task<MeterOutcome> ReadConfiguration(const ReadRequest& request, ReadContext& context)
{
    CollectingReport report;
    const ReadResult<ConfigReading> read = co_await ReadConfig(context.exchange, report);
    if (!read.ok()) co_return InstrumentFailure(read.outcome, report);
    if (context.store) context.store->keepConfig(*read.record, QDateTime::currentDateTimeUtc());
    MeterOutcome outcome = WithValues(ConfigFields(read.record->config, context.decimalPoint));
    if (!request.writeConfigReport) co_return outcome;
    if (context.stop.requested()) co_return Ended(MeterResult::Stopped);

    const ConfigShown shown = ShowConfigFields(read.record->config, context.decimalPoint);
    const QString diameter = InstrumentLists::ItemText(InstrumentLists::Diameters(), shown.diameterIndex);
    const ConfigReportSaved saved
        = SaveConfigReport(context.outputDir, read.record->config, read.record->clock, diameter);
    if (!saved.ok())
        co_return Ended(MeterResult::WriteFailed, saved.failureMessage() + QStringLiteral(": ") + saved.error);
    outcome.files << QDir(context.outputDir).filePath(saved.fileName);
    co_return outcome;
}

// The attempts at the current data that opens an archive run: the last one's outcome and texts.
struct CurrentDataAttempts {
    ReadResult<CurrentData> read { { ExchangeError::Interrupted }, std::nullopt };
    CollectingReport texts;
};

Task<AttemptEnd> AttemptCurrentData(Exchange& exchange, CurrentDataAttempts& attempts)
{
    attempts.texts = CollectingReport();
    attempts.read = co_await ReadCurrentData(exchange, attempts.texts);
    if (attempts.read.ok()) co_return AttemptEnd::Read;
    // A refused reply is asked again, as a refused record is.
    if (attempts.read.outcome.replyProblem != ReplyProblem::None) co_return AttemptEnd::Failed;
    co_return AttemptEndOf(attempts.read.outcome.exchangeError);
}

// The current data that gives an archive run its record count, asked for as
// each record of the archive is: one lost reply does not fail the meter.
Task<std::variant<CurrentData, MeterOutcome>> ReadCurrentDataForArchive(ReadContext& context)
{
    CurrentDataAttempts attempts;
    ArchiveReadingOutput stopBetweenAttempts(context.meter.name, context.progress, context.stop);
    const RecordReadEnd end = co_await RepeatArchiveRequest(context.exchange, context.meter.settings.Delay,
        stopBetweenAttempts, {}, [&] { return AttemptCurrentData(context.exchange, attempts); });
    if (end == RecordReadEnd::Read) co_return *attempts.read.record;
    if (end == RecordReadEnd::Aborted) co_return Ended(MeterResult::Stopped);
    co_return InstrumentFailure(attempts.read.outcome, attempts.texts);
}

Task<MeterOutcome> ReadArchiveReport(const ReadRequest& request, ReadContext& context)
{
    std::variant<CurrentData, MeterOutcome> current = co_await ReadCurrentDataForArchive(context);
    if (MeterOutcome* failed = std::get_if<MeterOutcome>(&current)) co_return std::move(*failed);
    if (context.stop.requested()) co_return Ended(MeterResult::Stopped);

    const CurrentData& data = std::get<CurrentData>(current);
    if (context.store) co_return co_await ReadArchiveIntoStore(request, context, data);
    ArchiveReadRequest archive;
    archive.kind = request.archive;
    archive.recordCount = ArchiveRecordCount(data, request.archive);
    // The window's edit with the whole count in it reads every record.
    archive.requestedText = QString::number(request.recordCount.value_or(archive.recordCount));
    archive.delayMs = context.meter.settings.Delay;

    ArchiveReadingOutput reading(context.meter.name, context.progress, context.stop);
    const auto store = std::make_unique<ArchiveStore>(); // a slot for every index: too big for the stack
    const ArchiveReadOutcome read = co_await ReadArchive(context.exchange, *store, archive, reading);

    MeterOutcome outcome;
    outcome.serialNumber = int(data.SerialNumber);
    outcome.records = read.recordsRead;
    if (request.keepArchiveRecords && read.recordsRead > 0) {
        outcome.archiveRecords = ArchiveRecordsJson(request.archive, store->run(read.startIndex, read.recordsRead),
            data.ForwardDecimals, data.ReverseDecimals, context.meter.zone);
    }
    outcome.values = { { QStringLiteral("records_read"), QStringLiteral("Прочитано записей"),
        QString::number(read.recordsRead), read.recordsRead } };
    if (!ArchiveReadingCompleted(read.end, read.failure, reading, context.stop, outcome)) co_return outcome;
    // Only a reading that ran to its end replaces the earlier report; it is
    // written aside and put in place whole.
    if (read.recordsRead < 2) {
        outcome.result = MeterResult::Read;
        outcome.message = QStringLiteral("в архиве меньше двух записей, отчёт не составлен");
        co_return outcome;
    }
    if (!WriteArchiveReportInto(
            request.archive, *store, read.startIndex, read.recordsRead, data, context.outputDir, outcome))
        co_return outcome;
    outcome.result = MeterResult::Read;
    // A report line tells the change between two consecutive records: one fewer than were read.
    const int reportLines = read.recordsRead - 1;
    outcome.values.push_back({ QStringLiteral("report_lines"), QStringLiteral("Строк данных в отчёте"),
        QString::number(reportLines), reportLines });
    co_return outcome;
}

} // namespace

Task<MeterOutcome> RunRead(const ReadRequest& request, ReadContext& context)
{
    const bool readsCurrentData = request.command == ReadCommand::Current || request.command == ReadCommand::Archive;
    if (context.store && !readsCurrentData) {
        if (std::optional<MeterOutcome> failed = co_await IdentifyForStore(context)) co_return *failed;
        if (context.stop.requested()) co_return Ended(MeterResult::Stopped);
    }
    switch (request.command) {
    case ReadCommand::Current:
        co_return co_await ReadCurrent(context);
    case ReadCommand::Clock:
        co_return co_await ReadOrSetClock(request, context);
    case ReadCommand::Comm:
        co_return co_await ReadComm(context);
    case ReadCommand::Config:
        co_return co_await ReadConfiguration(request, context);
    case ReadCommand::Archive:
        co_return co_await ReadArchiveReport(request, context);
    }
    co_return Ended(MeterResult::InstrumentFailed);
}
