#include "CliTestSupport.h"

#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/ReadingOutput.h"
#include "cli/SummaryTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

ReadingFields SomeFields()
{
    return {
        { QStringLiteral("flow"), QStringLiteral("Расход"), QStringLiteral("12,60"), QJsonValue(12.6) },
        { QStringLiteral("serial_number"), QStringLiteral("Заводской номер"), QStringLiteral("7"), QJsonValue(7) },
        { QStringLiteral("state"), QStringLiteral("Состояние"), QStringLiteral("Норма"),
            QJsonValue(QStringLiteral("Норма")) },
    };
}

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

TEST(ReadingOutput, ARepeatedKeyKeepsItsFirstValue)
{
    ReadingFields fields = SomeFields();
    fields.push_back({ QStringLiteral("flow"), QStringLiteral("Расход"), QStringLiteral("0"), QJsonValue(0) });
    EXPECT_DOUBLE_EQ(ReadingJson(fields).value(QStringLiteral("flow")).toDouble(), 12.6);
}

TEST(Summary, JsonHasOneObjectAMeterAndTheExitCode)
{
    const QJsonObject json = SummaryJson(SomeRows(), ToProcessCode(ExitCode::SomeMetersFailed));
    // What a script reads is a real JSON document.
    const QJsonDocument reparsed = QJsonDocument::fromJson(QJsonDocument(json).toJson());
    ASSERT_TRUE(reparsed.isObject());
    EXPECT_EQ(reparsed.object().value(QStringLiteral("exit_code")).toInt(), 6);
    const QJsonArray meters = reparsed.object().value(QStringLiteral("meters")).toArray();
    ASSERT_EQ(meters.size(), 2);
    const QJsonObject first = meters[0].toObject();
    EXPECT_EQ(first.keys(),
        QStringList(
            { QStringLiteral("files"), QStringLiteral("message"), QStringLiteral("meter"), QStringLiteral("records"),
                QStringLiteral("result"), QStringLiteral("seconds"), QStringLiteral("values") }));
    EXPECT_EQ(first.value(QStringLiteral("meter")).toString(), QStringLiteral("Котельная"));
    EXPECT_EQ(first.value(QStringLiteral("result")).toString(), QStringLiteral("read"));
    EXPECT_EQ(first.value(QStringLiteral("records")).toInt(), 120);
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("seconds")).toDouble(), 14.3);
    EXPECT_EQ(first.value(QStringLiteral("files")).toArray().size(), 1);
    EXPECT_EQ(first.value(QStringLiteral("values")).toObject().value(QStringLiteral("serial_number")).toInt(), 7);
    const QJsonObject second = meters[1].toObject();
    EXPECT_EQ(second.value(QStringLiteral("result")).toString(), QStringLiteral("instrument_failed"));
    EXPECT_EQ(second.value(QStringLiteral("message")).toString(), QStringLiteral("Устройство не отвечает!"));
    EXPECT_TRUE(second.value(QStringLiteral("values")).toObject().isEmpty());
}

TEST(Summary, TableHasAHeaderAndOneAlignedRowAMeter)
{
    const QStringList lines = SummaryText(SomeRows()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Прибор")));
    for (const char* column : { "Результат", "Записей", "Секунд" })
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(column))) << column;
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Котельная  прочитан")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("120")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("14.3")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("pump       ошибка обмена")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("3.0  Устройство не отвечает!")));
    // The seconds column ends at the same place in every row.
    EXPECT_EQ(lines[1].indexOf(QStringLiteral("14.3")) + 4, lines[0].indexOf(QStringLiteral("Секунд")) + 6);
}

TEST(Summary, EveryResultHasItsOwnWordAndKey)
{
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
    for (const ExitCode code : { ExitCode::AllRead, ExitCode::Usage, ExitCode::NotConnected, ExitCode::InstrumentFailed,
             ExitCode::WriteFailed, ExitCode::SomeMetersFailed, ExitCode::Stopped }) {
        const QRegularExpression line(
            QStringLiteral("^\\s*%1\\s+\\S").arg(ToProcessCode(code)), QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(help).hasMatch()) << ToProcessCode(code);
    }
    for (const char* word : { "current", "clock", "--set-now", "comm", "config", "--report", "archive", "hourly",
             "daily", "monthly", "--count", "--tcp", "--serial", "--baud", "--data-bits", "--parity", "--stop-bits",
             "--address", "--delay", "--modem", "--settings", "--targets", "--out", "--json", "--quiet", "--help" })
        EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
}

} // namespace
