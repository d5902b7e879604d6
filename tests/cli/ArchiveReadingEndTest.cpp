// SPDX-License-Identifier: GPL-3.0-or-later
// How the end of an archive reading becomes the meter's outcome, the same for
// a reading into a report and one into the store.
#include "cli/ArchiveReadingEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One way an archive reading can end, and what ArchiveReadingCompleted is expected to return and
// write into the meter's outcome for it; `result` is checked only when `completed` is false.
struct EndCase {
    const char* name;
    ArchiveReadEnd end;
    bool stopAsked; // Ctrl-C came during the reading
    ExchangeError lastFailure;
    bool completed;
    MeterResult result; // when not completed
    bool keepsMessages; // the window's messages become the outcome's message
    bool worthRetrying;
};

// Two rows differ only in `stopAsked`: an interrupted reading under Ctrl-C is expected to become
// Stopped and not worth retrying, yet still keep the window's messages. A Busy failure is expected
// to be not worth retrying, unlike NoAnswer.
const EndCase kEnds[] = {
    { "Completed", ArchiveReadEnd::Completed, false, ExchangeError::None, true, MeterResult::Read, false, false },
    { "AbortedByCtrlC", ArchiveReadEnd::Aborted, true, ExchangeError::None, false, MeterResult::Stopped, false, false },
    { "InterruptedByALostLine", ArchiveReadEnd::Interrupted, false, ExchangeError::LineLost, false,
        MeterResult::InstrumentFailed, true, true },
    { "InterruptedUnderCtrlC", ArchiveReadEnd::Interrupted, true, ExchangeError::LineLost, false, MeterResult::Stopped,
        true, false },
    { "FailedWithNoAnswer", ArchiveReadEnd::Failed, false, ExchangeError::NoAnswer, false,
        MeterResult::InstrumentFailed, true, true },
    { "FailedOnARefusedExchange", ArchiveReadEnd::Failed, false, ExchangeError::Busy, false,
        MeterResult::InstrumentFailed, true, false },
    { "NotANumber", ArchiveReadEnd::NotANumber, false, ExchangeError::None, false, MeterResult::InstrumentFailed, true,
        false },
};

class ArchiveReadingEndOf : public testing::TestWithParam<EndCase> { };

TEST_P(ArchiveReadingEndOf, SetsTheMeterOutcome)
{
    const EndCase& c = GetParam();
    // The stop is requested before the call, so the reading's end is judged with Ctrl-C already
    // seen.
    StopRequest stop;
    if (c.stopAsked) stop.request();
    ReadingProgress progress([](int) {});
    ArchiveReadingOutput output(QStringLiteral("pump"), progress, stop);
    // One message is put in the window first, so the test can see whether the outcome takes it
    // over or leaves its message empty.
    output.message(QStringLiteral("Устройство не отвечает!"));
    MeterOutcome outcome;
    // The outcome starts as Read, so a completed case shows that the call left the result
    // untouched.
    outcome.result = MeterResult::Read;
    const OperationOutcome failure { c.lastFailure, ReplyProblem::None, 0 };

    EXPECT_EQ(ArchiveReadingCompleted(c.end, failure, output, stop, outcome), c.completed);
    EXPECT_EQ(outcome.result, c.completed ? MeterResult::Read : c.result);
    EXPECT_EQ(outcome.message, c.keepsMessages ? QStringLiteral("Устройство не отвечает!") : QString());
    EXPECT_EQ(outcome.worthRetrying, c.worthRetrying);
}

// Each case's `name` becomes its test name, so every name in kEnds must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(EveryEnd, ArchiveReadingEndOf, testing::ValuesIn(kEnds),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(ArchiveReportInto, AFolderThatIsAFileEndsTheMeterAsWriteFailed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty file is made at this path, so the target exists but is not a folder.
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto records = std::make_unique<ArchiveStore>();
    ArchiveRecord record {};
    record.Year = 24;
    record.Month = 3;
    record.Day = 5;
    records->put(0, record);
    // The second record differs only in its hour, so the two indexes hold distinct records.
    record.Hour = 1;
    records->put(1, record);
    CurrentData data {};
    data.SerialNumber = 4321;

    MeterOutcome written;
    written.result = MeterResult::Read;
    // Range 0 to 2 covers both stored records; serial 4321 is expected to appear in the report's
    // file name.
    EXPECT_TRUE(WriteArchiveReportInto(ArchiveKind::Hourly, *records, 0, 2, data, dir.path(), written));
    EXPECT_EQ(written.result, MeterResult::Read);
    ASSERT_EQ(written.files.size(), 1);
    EXPECT_TRUE(QFileInfo(written.files.front()).isFile());
    EXPECT_TRUE(written.files.front().endsWith(QStringLiteral("ZIMRAarchH4321.txt")));

    MeterOutcome refused;
    refused.result = MeterResult::Read;
    // The same write aimed at the plain file must fail, set WriteFailed with a message, and list
    // no files.
    EXPECT_FALSE(WriteArchiveReportInto(ArchiveKind::Hourly, *records, 0, 2, data, notAFolder, refused));
    EXPECT_EQ(refused.result, MeterResult::WriteFailed);
    EXPECT_FALSE(refused.message.isEmpty());
    EXPECT_TRUE(refused.files.isEmpty());
}

} // namespace
