// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReportFile.h"
#include "ArchiveTestSupport.h"
#include "common/FileSizeLimit.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archivetest;

namespace {

// Returns an empty array when the file cannot be opened, so a missing report compares equal to
// empty content instead of failing here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists regular files only, hidden and system ones included, so a leftover temporary file would
// show up but directories never do.
QStringList FilesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Each test gets a fresh temporary directory and a store holding records 0 to 39 made by RecordAt.
class ArchiveReportFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Forty records keep the longest run below, 40 records from index 0, inside the store.
        for (int index = 0; index < 40; ++index)
            store.put(index, RecordAt(index));
    }

    QTemporaryDir dir;
    ArchiveStore store;
    // Serial number 1234 appears in every file name below; the other two values select the
    // decimals of the forward and reverse totals.
    const ArchiveReportSettings settings { 1234, 2, 1 };
};

TEST_F(ArchiveReportFileTest, WritesTheRunIntoTheGivenDirectoryUnderTheKindsName)
{
    const ArchiveReportResult result = WriteArchiveReport(ArchiveKind::Daily, store, 10, 5, settings, dir.path());
    EXPECT_TRUE(result.saved());
    EXPECT_EQ(result.fileName, "ZIMRAarchD1234.txt");
    EXPECT_EQ(result.filePath, dir.filePath("ZIMRAarchD1234.txt"));
    // The file's bytes must equal FormatArchiveReport over the same run, so writing adds nothing
    // to the formatted text.
    EXPECT_EQ(ReadAll(result.filePath), FormatArchiveReport(ArchiveKind::Daily, settings, store.run(10, 5)));
    // Exactly one file means no temporary or extra file is left behind.
    EXPECT_EQ(FilesIn(dir.path()), QStringList { "ZIMRAarchD1234.txt" });
    EXPECT_EQ(ArchiveReportSavedStatus(result), "Данные сохранены в файл: " + dir.filePath("ZIMRAarchD1234.txt"));
}

TEST_F(ArchiveReportFileTest, TwoRecordsGiveExactlyOneDataLine)
{
    // Records 3 and 4 form one pair, so the file holds three header lines plus one data line: four
    // CR LF endings.
    const ArchiveReportResult result = WriteArchiveReport(ArchiveKind::Hourly, store, 3, 2, settings, dir.path());
    ASSERT_TRUE(result.saved());
    const QByteArray text = ReadAll(result.filePath);
    EXPECT_EQ(text.count("\r\n"), 4);
    // Splitting on LF keeps each line's CR and leaves a fifth, empty piece after the final CR LF.
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[4].isEmpty());
    // Adding LF back restores the CR LF ending before decoding from Windows-1251, so the
    // comparison also covers the line ending.
    EXPECT_EQ(FromCp1251(lines[3] + '\n').toStdString(),
        ArchiveReportLine(ArchiveKind::Hourly, settings, *store.at(3), *store.at(4)));
}

TEST_F(ArchiveReportFileTest, SerialNumberZeroNamesTheFilesWithZero)
{
    // Serial zero is a bare 0 in each name and a right-aligned 0 in the header's five-character
    // field.
    const ArchiveReportSettings zero { 0, 2, 2 };
    for (ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly })
        EXPECT_TRUE(WriteArchiveReport(kind, store, 0, 3, zero, dir.path()).saved());
    QStringList files = FilesIn(dir.path());
    files.sort();
    EXPECT_EQ(files, (QStringList { "ZIMRAarchD0.txt", "ZIMRAarchH0.txt", "ZIMRAarchM0.txt" }));
    EXPECT_TRUE(ReadAll(dir.filePath("ZIMRAarchM0.txt")).startsWith(ToCp1251("ЗИМРА Заводской номер :\t    0\r\n")));
}

TEST_F(ArchiveReportFileTest, ReadingAgainOverwritesTheSameFile)
{
    // A 30-record report, then a 3-record one under the same name: the file must hold only the
    // second, with no tail of the first.
    ASSERT_TRUE(WriteArchiveReport(ArchiveKind::Monthly, store, 0, 30, settings, dir.path()).saved());
    ASSERT_TRUE(WriteArchiveReport(ArchiveKind::Monthly, store, 5, 3, settings, dir.path()).saved());
    EXPECT_EQ(ReadAll(dir.filePath("ZIMRAarchM1234.txt")),
        FormatArchiveReport(ArchiveKind::Monthly, settings, store.run(5, 3)));
    EXPECT_EQ(FilesIn(dir.path()).size(), 1);
}

TEST_F(ArchiveReportFileTest, EmptyDirectoryMeansTheCurrentOne)
{
    // The current directory is restored right after the call and before any check, so later tests
    // do not run inside the temporary directory.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const ArchiveReportResult result = WriteArchiveReport(ArchiveKind::Hourly, store, 0, 2, settings, {});
    QDir::setCurrent(previous);
    EXPECT_TRUE(result.saved());
    EXPECT_TRUE(QFile::exists(dir.filePath("ZIMRAarchH1234.txt")));
}

TEST_F(ArchiveReportFileTest, UnwritableDirectoryGivesTheOpenErrorAndNoFile)
{
    // A directory below a plain file cannot exist, whoever runs the test.
    QFile blocker(dir.filePath("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // One target lies beneath a regular file, the other does not exist; both give CannotOpen, and
    // the missing directory is not created.
    for (const QString& target : { dir.filePath("plain/reports"), dir.filePath("missing") }) {
        const ArchiveReportResult result = WriteArchiveReport(ArchiveKind::Hourly, store, 0, 10, settings, target);
        EXPECT_EQ(result.error, ArchiveReportError::CannotOpen) << target.toStdString();
        EXPECT_FALSE(result.saved());
        // The failure message names only the file, not the directory.
        EXPECT_EQ(ArchiveReportFailureMessage(result), "Ошибка открытия файла: ZIMRAarchH1234.txt");
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList { "plain" });
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
}

TEST_F(ArchiveReportFileTest, NameTakenByADirectoryIsNotReportedSaved)
{
    // A directory under the report's name must make the write fail; no regular file appears
    // afterwards, so no partial file was left beside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ZIMRAarchH1234.txt"));
    const ArchiveReportResult result = WriteArchiveReport(ArchiveKind::Hourly, store, 0, 10, settings, dir.path());
    EXPECT_FALSE(result.saved());
    EXPECT_FALSE(ArchiveReportFailureMessage(result).isEmpty());
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST_F(ArchiveReportFileTest, AFailedWriteKeepsTheEarlierGoodReportAndLeavesNoPartialFile)
{
    ASSERT_TRUE(WriteArchiveReport(ArchiveKind::Hourly, store, 0, 3, settings, dir.path()).saved());
    const QByteArray earlier = ReadAll(dir.filePath("ZIMRAarchH1234.txt"));
    // The earlier report must fit under the limit set below, or the limit would have broken that
    // write too.
    ASSERT_LT(earlier.size(), 1024);

    ArchiveReportResult result;
    {
        // The limit holds only inside this scope; if it were not active the second write would
        // succeed and the checks below would fail.
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        // Forty records give 39 data lines, more than 1024 bytes, so the write is cut off.
        result = WriteArchiveReport(ArchiveKind::Hourly, store, 0, 40, settings, dir.path());
    }
    EXPECT_EQ(result.error, ArchiveReportError::CannotWrite);
    EXPECT_EQ(ArchiveReportFailureMessage(result), "Ошибка записи файла: ZIMRAarchH1234.txt");
    // The earlier report is intact and no other file exists, so the failed write left neither a
    // truncated report nor a partial copy.
    EXPECT_EQ(ReadAll(dir.filePath("ZIMRAarchH1234.txt")), earlier);
    EXPECT_EQ(FilesIn(dir.path()), QStringList { "ZIMRAarchH1234.txt" });
}

// The window writes the report straight into its folder: a link of the
// report's name there must not carry the report anywhere else.
TEST_F(ArchiveReportFileTest, ALinkOfTheReportsNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString kept = outside.filePath("kept.txt");
    // The hourly name links to an existing file outside, the daily name to a target that does not
    // exist.
    ASSERT_TRUE(QFile::link(kept, dir.filePath("ZIMRAarchH1234.txt")));
    ASSERT_TRUE(QFile::link(outside.filePath("absent.txt"), dir.filePath("ZIMRAarchD1234.txt")));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("another program's file\n");
    }

    for (const ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily }) {
        const ArchiveReportResult result = WriteArchiveReport(kind, store, 0, 3, settings, dir.path());
        ASSERT_TRUE(result.saved());
        EXPECT_FALSE(QFileInfo(result.filePath).isSymLink()) << result.fileName.toStdString();
        EXPECT_EQ(ReadAll(result.filePath), FormatArchiveReport(kind, settings, store.run(0, 3)));
    }
    // The outside file keeps its text and the dangling target was never created, so nothing went
    // through either link.
    EXPECT_EQ(ReadAll(kept), "another program's file\n");
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "kept.txt" });
}

TEST_F(ArchiveReportFileTest, RefusesRunsItCannotReport)
{
    // A single record forms no pair, so there is nothing to report.
    EXPECT_EQ(WriteArchiveReport(ArchiveKind::Hourly, store, 0, 1, settings, dir.path()).error,
        ArchiveReportError::TooFewRecords);
    // Start 65535 lies past the 40 stored records, as does the negative start below; no refused
    // run leaves a file.
    EXPECT_EQ(WriteArchiveReport(ArchiveKind::Hourly, store, 65535, 2, settings, dir.path()).error,
        ArchiveReportError::RunOutsideStore);
    EXPECT_EQ(WriteArchiveReport(ArchiveKind::Hourly, store, -1, 3, settings, dir.path()).error,
        ArchiveReportError::RunOutsideStore);
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

} // namespace
