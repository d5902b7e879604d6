// SPDX-License-Identifier: GPL-3.0-or-later
// The current data that opens an archive run of mirat-read, asked for as each
// archive record is: a reply lost on the way does not fail the meter, five in
// a row do. The real mirat-read against the simulated instrument, which keeps
// its first replies to itself.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "archive/ArchiveReader.h"
#include "archive/ArchiveReportFormat.h"
#include "instrument/CurrentData.h"
#include "instrument/OperatorTexts.h"
#include "store/MeterStore.h"

#include <QDir>
#include <QTemporaryDir>

using namespace clitest;

namespace {

constexpr int kTimeoutMs = 300;

struct LostReplies {
    const char* name;
    Route route;
    int lost; // the first replies the instrument does not send
    bool intoStore; // --db: the reading into the store opens with the same current data
};

void PrintTo(const LostReplies& c, std::ostream* out)
{
    *out << c.name;
}

const LostReplies kAttemptCases[] = {
    { "TcpOneLost", Route::Tcp, 1, false },
    { "TcpFourLost", Route::Tcp, 4, false },
    { "TcpFiveLost", Route::Tcp, kArchiveAttemptsPerRecord, false },
    { "SerialOneLost", Route::Pty, 1, false },
    { "SerialFiveLost", Route::Pty, kArchiveAttemptsPerRecord, false },
    { "TcpOneLostIntoTheStore", Route::Tcp, 1, true },
    { "TcpFiveLostIntoTheStore", Route::Tcp, kArchiveAttemptsPerRecord, true },
};

class ArchiveRunOpening : public ::testing::TestWithParam<LostReplies> { };

TEST_P(ArchiveRunOpening, TheCurrentDataHasTheAttemptsOfAnArchiveRecord)
{
    const LostReplies& c = GetParam();
    SimulatedMeter meter(c.route);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    QStringList arguments = Args({ "archive", "hourly", "--quiet", "--timeout" })
        << QString::number(kTimeoutMs) << QStringLiteral("--out") << out.path() << meter.connectionArgs();
    const QString store = QDir(out.path()).filePath(QStringLiteral("meters.db"));
    if (c.intoStore) arguments << QStringLiteral("--db") << store;

    // Silent until the lost requests have come; each next one comes a time-out later.
    meter.sim().faults().dropEvery = 1;
    const ReaderRun run = RunReader(arguments, QStringLiteral("C"), [&](QProcess&) {
        if (meter.sim().totalStats().requests < std::uint64_t(c.lost)) return false;
        meter.sim().faults().dropEvery = 0;
        return true;
    });
    const std::uint64_t requests = meter.sim().totalStats().requests;

    if (c.lost >= kArchiveAttemptsPerRecord) {
        EXPECT_EQ(run.code, 4) << run.err.toStdString();
        EXPECT_EQ(requests, std::uint64_t(kArchiveAttemptsPerRecord)) << "no attempt past the fifth";
        const QString why = c.route == Route::Tcp ? ExchangeErrorText(ExchangeError::Timeout)
                                                  : ExchangeFailureMessage(ExchangeError::NoAnswer);
        EXPECT_TRUE(run.err.contains(why)) << run.err.toStdString();
        return;
    }
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // The lost attempts, the one answered, then every record once.
    EXPECT_EQ(requests, std::uint64_t(c.lost + 1 + kHourlyRecords));
    const CurrentData data = DecodeCurrentData(Span(RegisterBytes(meter.instrument().readInput(0x1000, 45))));
    if (c.intoStore) {
        const auto location = ParseStoreLocation(store);
        ASSERT_TRUE(std::holds_alternative<StoreLocation>(location));
        auto opened = MeterStore::open(std::get<StoreLocation>(location));
        ASSERT_TRUE(opened.ok()) << StoreErrorText(opened.error).toStdString();
        const auto found = (*opened.value)->findMeter(QString::number(data.SerialNumber));
        ASSERT_TRUE(found.ok() && *found.value);
        const auto records = (*opened.value)->records((*found.value)->id, ArchiveKind::Hourly, {});
        ASSERT_TRUE(records.ok());
        EXPECT_EQ(records.value->size(), std::size_t(kHourlyRecords));
        return;
    }
    QTemporaryDir expectedDir;
    const QByteArray expected = ExpectedArchiveReport(meter.instrument(), sim::ArchiveKind::Hourly, 0, kHourlyRecords,
        { data.SerialNumber, data.ForwardDecimals, data.ReverseDecimals }, expectedDir.path());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(FileBytes(QDir(out.path()).filePath(ArchiveReportFileName(::ArchiveKind::Hourly, data.SerialNumber))),
        expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveRunOpening, ::testing::ValuesIn(kAttemptCases),
    [](const ::testing::TestParamInfo<LostReplies>& info) { return std::string(info.param.name); });

} // namespace
