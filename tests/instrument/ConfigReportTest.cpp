// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ConfigReport.h"
#include "QStringPrinter.h"
#include "common/WriteProtection.h"
#include "instrument/ConfigReportFile.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The codec worked example without MaxPressure, which the expected report never prints.
ConfigData workedExample()
{
    ConfigData c;
    c.SerialNumber = 1234;
    c.ConversionCoefficient = 1;
    c.MaxFlow = 50;
    c.DigitCount = 2;
    c.DivisionCoefficient = 2;
    c.ChannelCount = 1;
    c.CaptureCycles = 3;
    c.ProbePulseIndex = 0;
    c.SensitivityIndex = 1;
    c.DisplayOffIndex = 0;
    c.DiameterIndex = 2;
    return c;
}

// Printed as 26.08.2015 and 10:05:07; day of week 3 does not appear.
const DeviceTime kReadAt { 7, 5, 10, 26, 3, 8, 2015 };

// Converts a UTF-8 literal to Windows-1251 so expected lines compare byte for byte with the
// report.
QByteArray cp1251Lines(const char* utf8)
{
    return ToCp1251(QString::fromUtf8(utf8));
}

// An unopenable or missing file reads as empty, so it compares unequal to any report instead of
// aborting the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

TEST(ConfigReport, WorkedExampleByteForByte)
{
    const QByteArray expected = cp1251Lines("ЗИМРА Заводской номер :\t 1234\r\n"
                                            "Дата чтения конфигурации: \t26.08.2015\r\n"
                                            "Время чтения конфигурации: \t10:05:07\r\n"
                                            "\r\n"
                                            "Условный диаметр:\t50 мм\r\n"
                                            "Коэффициент преобразования:\t1.000000\r\n"
                                            "Максимальный расход:\t50.000000 м3/ч\r\n"
                                            "Число разрядов:\t2\r\n"
                                            "Коррекция частоты:\t0.000000 Гц\r\n"
                                            "Переходная частота:\t0.000000 Гц\r\n"
                                            "Напряжение смещения нуля:\t0.000000 В\r\n"
                                            "Коэффициент деления:\t2\r\n"
                                            "Число каналов:\t1\r\n"
                                            "Минимальная частота:\t0.000000 Гц\r\n"
                                            "Число циклов захвата:\t3\r\n"
                                            "Зондирующий импульс:\t18 В\r\n"
                                            "Чувствительность:\t7 мВ\r\n"
                                            "Время отключения дисплея:\tНикогда\r\n");
    // The third argument is the diameter text printed before the unit. Floats show six decimals,
    // probe index 0 prints 18 V, sensitivity 1 prints 7 mV and display-off 0 prints the never
    // text.
    const QByteArray bytes = ConfigReportBytes(workedExample(), kReadAt, QStringLiteral("50"));
    EXPECT_EQ(bytes, expected);
    // Windows-1251 on the disk, not UTF-8: "ЗИМРА" is five bytes.
    EXPECT_EQ(bytes.left(5).toHex(' ').toUpper(), "C7 C8 CC D0 C0");
    // Seventeen text lines plus one blank line, each ending in CR LF, the last included.
    EXPECT_EQ(bytes.count("\r\n"), 18);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(ConfigReportFileName(1234), "ZIMRA_Conf1234.txt");
}

TEST(ConfigReport, SmallAndLargeSerialNumbersAreRightAligned)
{
    struct Case {
        std::uint16_t serial;
        const char* fileName;
        const char* firstLine;
    };
    // The serial is right-aligned in five columns: 7 gets four leading spaces, while 65535 fills
    // the field. The file name keeps the bare number.
    const Case cases[] = {
        { 7, "ZIMRA_Conf7.txt", "ЗИМРА Заводской номер :\t    7\r\n" },
        { 0, "ZIMRA_Conf0.txt", "ЗИМРА Заводской номер :\t    0\r\n" },
        { 65535, "ZIMRA_Conf65535.txt", "ЗИМРА Заводской номер :\t65535\r\n" },
    };
    for (const Case& c : cases) {
        ConfigData config = workedExample();
        config.SerialNumber = c.serial;
        EXPECT_EQ(ConfigReportFileName(c.serial), QString::fromLatin1(c.fileName));
        EXPECT_TRUE(ConfigReportBytes(config, kReadAt, "50").startsWith(cp1251Lines(c.firstLine))) << c.serial;
    }
}

TEST(ConfigReport, NamedValuesAndIndexesOutsideTheTables)
{
    struct Case {
        const char* name;
        // A pointer to member lets one loop set whichever uint16 index field a case names.
        std::uint16_t ConfigData::*field;
        std::uint16_t value;
        const char* line;
    };
    // An index past a table's named entries prints as its plain decimal value, up to 65535.
    const Case cases[] = {
        { "display 4", &ConfigData::DisplayOffIndex, 4, "Время отключения дисплея:\tЧерез 30 миунт\r\n" },
        { "display 5", &ConfigData::DisplayOffIndex, 5, "Время отключения дисплея:\tЧерез 60 минут\r\n" },
        { "display 6", &ConfigData::DisplayOffIndex, 6, "Время отключения дисплея:\t6\r\n" },
        { "probe 1", &ConfigData::ProbePulseIndex, 1, "Зондирующий импульс:\t35 В\r\n" },
        { "probe 2", &ConfigData::ProbePulseIndex, 2, "Зондирующий импульс:\t2\r\n" },
        { "sensitivity 3", &ConfigData::SensitivityIndex, 3, "Чувствительность:\t2 мВ\r\n" },
        { "sensitivity 4", &ConfigData::SensitivityIndex, 4, "Чувствительность:\t4\r\n" },
        { "sensitivity 65535", &ConfigData::SensitivityIndex, 65535, "Чувствительность:\t65535\r\n" },
    };
    for (const Case& c : cases) {
        ConfigData config = workedExample();
        config.*c.field = c.value;
        EXPECT_TRUE(ConfigReportBytes(config, kReadAt, "50").contains(cp1251Lines(c.line))) << c.name;
    }
}

TEST(ConfigReport, DateFieldsPrintAsSigned16BitNumbersAndFloatsAsPercentF)
{
    ConfigData config = workedExample();
    config.ZeroOffsetVoltage = -2.75f;
    config.MaxFlow = std::numeric_limits<float>::quiet_NaN();
    const QByteArray bytes = ConfigReportBytes(config, DeviceTime { 5, 0, 9, 5, 0, -1, 2015 }, QString());
    // Month -1 prints as -1 between the dots, so the date fields are printed as signed numbers
    // without range checks.
    EXPECT_TRUE(bytes.contains(cp1251Lines("Дата чтения конфигурации: \t05.-1.2015\r\n")));
    EXPECT_TRUE(bytes.contains(cp1251Lines("Время чтения конфигурации: \t09:00:05\r\n\r\n")));
    EXPECT_TRUE(bytes.contains(cp1251Lines("Напряжение смещения нуля:\t-2.750000 В\r\n")));
    // NaN prints in capitals, as printf's %F gives; -2.75 prints as -2.750000.
    EXPECT_TRUE(bytes.contains(cp1251Lines("Максимальный расход:\tNAN м3/ч\r\n")));
    // No diameter item selected: a space and the unit.
    EXPECT_TRUE(bytes.contains(cp1251Lines("Условный диаметр:\t мм\r\n")));
}

TEST(SaveConfigReport, WritesTheFileAndTellsItsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ConfigReportSaved saved = SaveConfigReport(dir.path(), workedExample(), kReadAt, "50");
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    EXPECT_EQ(saved.fileName, "ZIMRA_Conf1234.txt");
    EXPECT_EQ(saved.filePath, dir.filePath("ZIMRA_Conf1234.txt"));
    EXPECT_EQ(saved.statusText(), "Конфигурация записана в файл: " + dir.filePath("ZIMRA_Conf1234.txt"));
    EXPECT_EQ(readFile(dir.filePath("ZIMRA_Conf1234.txt")), ConfigReportBytes(workedExample(), kReadAt, "50"));
    // Listing hidden entries too checks that nothing besides the report, such as a temporary file,
    // is left in the fresh directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "ZIMRA_Conf1234.txt" });
}

TEST(SaveConfigReport, SavingAgainReplacesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(SaveConfigReport(dir.path(), workedExample(), kReadAt, "50").ok());
    // Same serial and file name with a different diameter text: the second save must overwrite the
    // first.
    ASSERT_TRUE(SaveConfigReport(dir.path(), workedExample(), kReadAt, "1200").ok());
    EXPECT_EQ(readFile(dir.filePath("ZIMRA_Conf1234.txt")), ConfigReportBytes(workedExample(), kReadAt, "1200"));
}

TEST(SaveConfigReport, UnwritableDirectoryGivesTheErrorAndNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UnwritableDirectory locked(dir.path());
    // When the directory cannot be locked, active() is false and the test skips rather than fails.
    if (!locked.active()) GTEST_SKIP() << "cannot make a directory unwritable here";
    const ConfigReportSaved saved = SaveConfigReport(dir.path(), workedExample(), kReadAt, "50");
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error.isEmpty());
    // failureMessage names only the file; error just has to be non-empty.
    EXPECT_EQ(saved.failureMessage(), "Ошибка открытия файла: ZIMRA_Conf1234.txt");
    // AllEntries with Hidden and NoDotAndDotDot make any leftover file or directory show up.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(SaveConfigReport, EarlierReportSurvivesAFailedWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(SaveConfigReport(dir.path(), workedExample(), kReadAt, "50").ok());
    const QByteArray earlier = readFile(dir.filePath("ZIMRA_Conf1234.txt"));
    {
        // The lock lives in this inner scope so it ends before the file is read back and the
        // temporary directory is removed.
        UnwritableDirectory locked(dir.path());
        if (!locked.active()) GTEST_SKIP() << "cannot make a directory unwritable here";
        EXPECT_FALSE(SaveConfigReport(dir.path(), workedExample(), kReadAt, "1200").ok());
    }
    // A failed save must leave the earlier bytes and no other entry.
    EXPECT_EQ(readFile(dir.filePath("ZIMRA_Conf1234.txt")), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "ZIMRA_Conf1234.txt" });
}

TEST(SaveConfigReport, MissingDirectoryOrANameTakenByADirectoryFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(SaveConfigReport(dir.filePath("missing"), workedExample(), kReadAt, "50").ok());

    // A directory holding the report's name must make the save fail and remain a directory.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ZIMRA_Conf1234.txt"));
    const ConfigReportSaved saved = SaveConfigReport(dir.path(), workedExample(), kReadAt, "50");
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(QFileInfo(dir.filePath("ZIMRA_Conf1234.txt")).isDir());
}

} // namespace
