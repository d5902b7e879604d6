// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"

#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/JsonLines.h"
#include "cli/ReadingOutput.h"
#include "cli/SummaryTable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Three fields in order, each with a key, a caption, the text for people and the JSON value. The
// number and the string values let ReadingJson be checked for keeping each value's own JSON type.
ReadingFields SomeFields()
{
    return {
        { QStringLiteral("flow"), QStringLiteral("Расход"), QStringLiteral("12,60"), QJsonValue(12.6) },
        { QStringLiteral("serial_number"), QStringLiteral("Заводской номер"), QStringLiteral("7"), QJsonValue(7) },
        { QStringLiteral("state"), QStringLiteral("Состояние"), QStringLiteral("Норма"),
            QJsonValue(QStringLiteral("Норма")) },
    };
}

// Two summary rows: one meter read with 120 records and one file, and one whose instrument failed,
// with a message and no values. Their seconds, 14.26 and 3.04, drive the rounding and millisecond
// checks below.
std::vector<MeterSummary> SomeRows()
{
    MeterSummary read;
    read.name = QStringLiteral("Котельная");
    read.outcome.result = MeterResult::Read;
    read.outcome.records = 120;
    read.outcome.files = { QStringLiteral("out/Котельная/ZIMRAarchH7.txt") };
    read.outcome.values = SomeFields();
    read.seconds = 14.26;
    MeterSummary silent;
    silent.name = QStringLiteral("pump");
    silent.outcome.result = MeterResult::InstrumentFailed;
    silent.outcome.message = QStringLiteral("Устройство не отвечает!");
    silent.seconds = 3.04;
    return { read, silent };
}

TEST(ReadingOutput, PrintsOneCaptionedLineAValueInOrder)
{
    // Each field becomes "caption: text" on its own line, in the given order; no fields give an
    // empty string.
    EXPECT_EQ(ReadingText(SomeFields()), QStringLiteral("Расход: 12,60\nЗаводской номер: 7\nСостояние: Норма\n"));
    EXPECT_TRUE(ReadingText({}).isEmpty());
}

TEST(ReadingOutput, JsonKeepsNumbersAsNumbers)
{
    const QJsonObject json = ReadingJson(SomeFields());
    EXPECT_EQ(json.size(), 3);
    EXPECT_TRUE(json.value(QStringLiteral("flow")).isDouble());
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("flow")).toDouble(), 12.6);
    EXPECT_EQ(json.value(QStringLiteral("serial_number")).toInt(), 7);
    EXPECT_EQ(json.value(QStringLiteral("state")).toString(), QStringLiteral("Норма"));
}

// A later field with the same key must not overwrite the first, so flow stays 12.6 rather than 0.
TEST(ReadingOutput, ARepeatedKeyKeepsItsFirstValue)
{
    ReadingFields fields = SomeFields();
    fields.push_back({ QStringLiteral("flow"), QStringLiteral("Расход"), QStringLiteral("0"), QJsonValue(0) });
    EXPECT_DOUBLE_EQ(ReadingJson(fields).value(QStringLiteral("flow")).toDouble(), 12.6);
}

TEST(JsonLines, EachMeterIsOneLineWithStableCodesAndUnitsInTheKeys)
{
    // The line must end with exactly one newline, so each meter is one line of JSON Lines output.
    std::vector<MeterSummary> rows = SomeRows();
    rows[0].position = 4;
    rows[0].startedAt = QDateTime(QDate(2026, 3, 1), QTime(2, 0, 5, 250), QTimeZone(3 * 3600));
    const QString line = MeterJsonLine(rows[0]);
    ASSERT_TRUE(line.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(line.count(QLatin1Char('\n')), 1) << line.toStdString();
    const QJsonDocument parsed = QJsonDocument::fromJson(line.toUtf8());
    ASSERT_TRUE(parsed.isObject());
    const QJsonObject first = parsed.object();
    // QJsonObject keeps its keys sorted, so comparing this list pins the whole set of keys, with
    // none missing and none extra.
    EXPECT_EQ(first.keys(),
        QStringList({ QStringLiteral("attempts"), QStringLiteral("duration_ms"), QStringLiteral("files"), QStringLiteral("message"),
            QStringLiteral("meter"), QStringLiteral("position"), QStringLiteral("records_read"),
            QStringLiteral("result"), QStringLiteral("result_text"), QStringLiteral("started_at"),
            QStringLiteral("tags"), QStringLiteral("type"), QStringLiteral("values") }));
    EXPECT_TRUE(first.value(QStringLiteral("tags")).isObject());
    EXPECT_TRUE(first.value(QStringLiteral("tags")).toObject().isEmpty());
    EXPECT_EQ(first.value(QStringLiteral("type")).toString(), QStringLiteral("meter"));
    EXPECT_EQ(first.value(QStringLiteral("meter")).toString(), QStringLiteral("Котельная"));
    EXPECT_EQ(first.value(QStringLiteral("position")).toInt(), 4);
    EXPECT_EQ(first.value(QStringLiteral("result")).toString(), QStringLiteral("read"));
    EXPECT_EQ(first.value(QStringLiteral("result_text")).toString(), QStringLiteral("прочитан"));
    EXPECT_EQ(first.value(QStringLiteral("records_read")).toInt(), 120);
    // 14.26 seconds times 1000 give 14260 milliseconds.
    EXPECT_EQ(first.value(QStringLiteral("duration_ms")).toInt(), 14260);
    // The start time keeps its milliseconds and its three-hour offset from UTC.
    EXPECT_EQ(first.value(QStringLiteral("started_at")).toString(), QStringLiteral("2026-03-01T02:00:05.250+03:00"));
    EXPECT_EQ(first.value(QStringLiteral("files")).toArray().size(), 1);
    EXPECT_EQ(first.value(QStringLiteral("values")).toObject().value(QStringLiteral("serial_number")).toInt(), 7);

    // Tags become string values under "tags", and the untagged line above still has an empty
    // "tags" object rather than no key.
    const QJsonObject tagged = MeterJson(rows[0], QTimeZone(), MeterTags { { "site", "north" }, { "feeder", "7" } });
    EXPECT_EQ(tagged.value(QStringLiteral("tags")).toObject(),
        (QJsonObject {
            { QStringLiteral("feeder"), QStringLiteral("7") }, { QStringLiteral("site"), QStringLiteral("north") } }));

    // The failed row gets the key for InstrumentFailed and passes its message through. It still
    // has an empty values object.
    const QJsonObject second = MeterJson(rows[1]);
    EXPECT_EQ(second.value(QStringLiteral("result")).toString(), QStringLiteral("instrument_failed"));
    EXPECT_EQ(second.value(QStringLiteral("message")).toString(), QStringLiteral("Устройство не отвечает!"));
    EXPECT_TRUE(second.value(QStringLiteral("values")).toObject().isEmpty());
    // A meter that never began has no start time at all, not an empty one.
    EXPECT_FALSE(second.contains(QStringLiteral("started_at")));
}

TEST(JsonLines, TheSummaryCountsEachKindOfEnd)
{
    // Four rows, one of each end: read, instrument failed, not started, and stopped with 5
    // records. The summary is expected to add up to 125 records, 120 from the read row plus 5 from
    // the stopped one.
    std::vector<MeterSummary> rows = SomeRows();
    rows.push_back(rows[1]);
    rows.back().outcome.result = MeterResult::NotStarted;
    rows.push_back(rows[0]);
    rows.back().outcome.result = MeterResult::Stopped;
    rows.back().outcome.records = 5;
    // Duration and exit code are passed in rather than computed. 61500 comes straight back as
    // duration_ms, and the stopped exit code must come back as 130.
    const QJsonObject summary = SummaryJson(rows, 61500, ToProcessCode(ExitCode::Stopped));
    EXPECT_EQ(summary.value(QStringLiteral("type")).toString(), QStringLiteral("summary"));
    EXPECT_EQ(summary.value(QStringLiteral("meters")).toInt(), 4);
    EXPECT_EQ(summary.value(QStringLiteral("read")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("not_started")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("stopped")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("records_read")).toInt(), 125);
    EXPECT_EQ(summary.value(QStringLiteral("duration_ms")).toInt(), 61500);
    EXPECT_EQ(summary.value(QStringLiteral("exit_code")).toInt(), 130);
}

TEST(Summary, TableHasAHeaderAndOneAlignedRowAMeter)
{
    // SkipEmptyParts drops the empty piece after the final newline, leaving the header and one row
    // per meter.
    const QStringList lines = SummaryText(SomeRows()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Прибор")));
    for (const char* column : { "Результат", "Записей", "Секунд" })
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(column))) << column;
    // The name column is the widest name plus two spaces. "Котельная" has nine letters, so two
    // spaces follow it, and "pump" gets seven to reach the same eleven.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Котельная  прочитан")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("120")));
    // Seconds are shown with one decimal: 14.26 as 14.3 and 3.04 as 3.0.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("14.3")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("pump       ошибка обмена")));
    // A message, when there is one, follows the seconds after two spaces at the end of the row.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("3.0  Устройство не отвечает!")));
    // The seconds column ends at the same place in every row.
    EXPECT_EQ(lines[1].indexOf(QStringLiteral("14.3")) + 4, lines[0].indexOf(QStringLiteral("Секунд")) + 6);
}

TEST(Summary, EveryResultHasItsOwnWordAndKey)
{
    // All six results. After removing duplicates both lists must still hold six, so no two results
    // share a word or a key, and no word may be empty.
    const MeterResult results[] = { MeterResult::Read, MeterResult::NotConnected, MeterResult::InstrumentFailed,
        MeterResult::WriteFailed, MeterResult::Stopped, MeterResult::NotStarted };
    QStringList words;
    QStringList keys;
    for (const MeterResult result : results) {
        words << MeterResultText(result);
        keys << MeterResultKey(result);
    }
    words.removeDuplicates();
    keys.removeDuplicates();
    EXPECT_EQ(words.size(), 6);
    EXPECT_EQ(keys.size(), 6);
    EXPECT_FALSE(words.contains(QString()));
}

TEST(Help, ListsEveryExitCodeAndEveryOption)
{
    const QString help = HelpText();
    // For each exit code the help needs a line that starts, after optional spaces, with that
    // number, then whitespace and some text.
    for (const ExitCode code : { ExitCode::AllRead, ExitCode::Usage, ExitCode::NotConnected, ExitCode::InstrumentFailed,
             ExitCode::WriteFailed, ExitCode::SomeMetersFailed, ExitCode::Stopped }) {
        const QRegularExpression line(
            QStringLiteral("^\\s*%1\\s+\\S").arg(ToProcessCode(code)), QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(help).hasMatch()) << ToProcessCode(code);
    }
    // Every subcommand, report kind and option word the help must contain somewhere in its text.
    for (const char* word : { "current", "clock", "--set-now", "comm", "config", "--report", "archive", "hourly",
             "daily", "monthly", "--count", "--tcp", "--serial", "--baud", "--data-bits", "--parity", "--stop-bits",
             "--address", "--delay", "--modem", "--settings", "--targets", "--out", "--json", "--quiet", "--help",
             "--jobs", "--shard", "--dial-timeout", "--version" })
        EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
}

} // namespace
