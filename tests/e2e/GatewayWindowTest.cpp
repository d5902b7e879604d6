// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own window reaches meters behind a simulated gateway: over
// Modbus TCP by the unit identifier, and over RTU frames through a TCP socket
// (a serial-to-Ethernet converter) by the serial address, both chosen in the
// connection dialog as the operator chooses them.

#include "archive/ArchiveReportFormat.h"
#include "common/ArchiveWindowSupport.h"
#include "common/EventWait.h"
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/ProgramWindows.h"
#include "common/QuestionAnswers.h"
#include "common/TemporaryWorkingDir.h"
#include "sim/Instrument.h"
#include "sim/RegisterMap.h"
#include "sim/Simulator.h"
#include "ui/StatusPanel.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace archivewindow;

namespace {

// Selects which listener SetUp starts on the simulator, Modbus TCP or RTU frames through TCP, and
// which radio button and address field connectTo fills in the dialog.
enum class Gateway { ModbusTcp, RtuOverTcp };

// Gives the test-name suffix for each parameter, so the two instantiations show up as
// …/ModbusTcpUnitId and …/RtuOverTcp.
std::string GatewayName(const ::testing::TestParamInfo<Gateway>& info)
{
    return info.param == Gateway::ModbusTcp ? "ModbusTcpUnitId" : "RtuOverTcp";
}

// The hourly archive size given to FrozenScenario; the archive test derives its expected first
// record from it: 120 - 60 - 1 = 59, with 61 records in the report.
constexpr int kHourlyRecords = 120;

// Three meters behind one endpoint; the path to the one at 9 is down.
sim::Scenario GatewayScenario()
{
    // Units are listed in index order, so simulator index 0 is unit 3, index 1 is unit 7 and index
    // 2 is unit 9; the tests use this mapping for instrument(), stats() and unitId().
    sim::Scenario scenario = FrozenScenario(kHourlyRecords);
    scenario.gatewayUnits = { 3, 7, 9 };
    // Unit 9 stays in the list but is unreachable, so asking for it brings the gateway's path-down
    // exception rather than the no-such-unit one.
    scenario.faults.unavailableUnits.set(9);
    return scenario;
}

// The fixture runs each test once per gateway kind against one simulator that holds the three
// meters of GatewayScenario.
class GatewayWindow : public ::testing::TestWithParam<Gateway> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A port of 0 means the listener did not start, and the assertion below stops the test
        // there.
        port = GetParam() == Gateway::ModbusTcp ? simulator.startTcp() : simulator.startRtuOverTcp();
        ASSERT_NE(port, 0);
        LinkTiming timing;
        // A short reply timeout keeps the dropped-request and silence cases brief; timing must be
        // set on the link before the windows are built from the state.
        timing.tcpReplyTimeoutMs = 150;
        timing.networkRtuIntervalMs = 50;
        state.Link.setTiming(timing);
        windows = std::make_unique<ProgramWindows>(state, dir.path(), QStringList {});
    }
    void TearDown() override
    {
        // The windows are destroyed while the simulator is still listening; the simulator is
        // stopped only after that.
        windows.reset();
        simulator.stop();
    }

    // Through the connection dialog, as the operator does: the gateway's host
    // and port, and the unit identifier or the serial address of the meter.
    bool connectTo(int unit)
    {
        TForm2& dialog = windows->dialog();
        // The handler fills the modal dialog when ConnectClick shows it, so it must be armed
        // before ConnectClick; radio index 2 picks RTU through TCP and index 1 picks Modbus TCP,
        // and the meter's number goes into Edit1 or UnitId_Edit to match.
        WhenShown(&dialog, [this, &dialog, unit] {
            const bool rtu = GetParam() == Gateway::RtuOverTcp;
            dialog.setRadioGroupIndex(rtu ? 2 : 1);
            Child<QLineEdit>(dialog, "Edit2")->setText(QStringLiteral("127.0.0.1"));
            Child<QLineEdit>(dialog, "Edit3")->setText(QString::number(port));
            Child<QLineEdit>(dialog, rtu ? "Edit1" : "UnitId_Edit")->setText(QString::number(unit));
            Child<QLineEdit>(dialog, "Edit4")->setText(QStringLiteral("0"));
            Child<QPushButton>(dialog, "Button1")->click();
        });
        windows->main().ConnectClick();
        // Returns false if the menu has not switched to its connected state within 3000 ms.
        return RunEventsUntil([this] { return windows->connectedMenu(); }, 3000);
    }

    // Both helpers dereference the Child result, so the named widget must exist on the main
    // window.
    QString label(const char* name) { return Child<QLabel>(windows->main(), name)->text(); }
    void setText(const char* name, const QString& value) { Child<QLineEdit>(windows->main(), name)->setText(value); }

    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    // The simulator is built from the gateway scenario during fixture construction; SetUp then
    // starts only the listener that suits the parameter.
    sim::Simulator simulator { GatewayScenario() };
    quint16 port = 0;
    // Owns the program's windows, which are created in SetUp after the timing is set and destroyed
    // first in TearDown.
    std::unique_ptr<ProgramWindows> windows;
};

TEST_P(GatewayWindow, CurrentDataComesFromTheChosenMeter)
{
    // Connects to unit 7 first and then to unit 3, disconnecting in between, so the second
    // connection in the same windows must also reach its own meter.
    for (const int index : { 1, 0 }) {
        const int unit = *simulator.unitId(index);
        ASSERT_TRUE(connectTo(unit)) << unit;
        // Panel 0 names the meter behind the gateway as well as the gateway.
        const QString meter = GetParam() == Gateway::RtuOverTcp ? QStringLiteral(", RTU, адрес:%1").arg(unit)
                                                                : QStringLiteral(", unit id:%1").arg(unit);
        EXPECT_EQ(windows->main().panelText(0), QStringLiteral("Подключено к 127.0.0.1, порт:%1").arg(port) + meter);
        // The window at its own size shows the host, the port and the meter whole.
        windows->main().show();
        auto* panel = Child<StatusPanel>(windows->main(), "StatusPanel0");
        ASSERT_NE(panel, nullptr);
        // Layout happens only after show, so the check waits up to 1000 ms for the panel to report
        // that its text fits whole.
        EXPECT_TRUE(RunEventsUntil([panel] { return panel->showsWholeText(); }, 1000))
            << panel->width() << " px for " << panel->text().toStdString();
        ASSERT_TRUE(windows->clickAndWait("Button1"));
        // Each meter has its own serial number in the simulator, so this label shows which meter
        // actually answered.
        EXPECT_EQ(label("Label6"), "Зав. номер: " + QString::number(simulator.serialNumber(index))) << unit;
        EXPECT_EQ(windows->main().panelText(1), "Данные считаны");
        // One current-data read costs the chosen meter exactly one request.
        EXPECT_EQ(simulator.stats(index).requests, 1u) << unit;
        windows->action("Disconnect")->trigger();
        ASSERT_TRUE(windows->disconnectedMenu());
    }
    // Index 2 is unit 9, which was never chosen and so must not have been asked anything.
    EXPECT_EQ(simulator.stats(2).requests, 0u);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_P(GatewayWindow, TheClockWrittenReachesTheChosenMeterAlone)
{
    ASSERT_TRUE(connectTo(7));
    // Captures unit 3's clock before the write, to show below that only unit 7's clock changed.
    const QDateTime otherBefore = simulator.instrument(0).deviceTime();
    setText("Hour_Edit", "09");
    setText("Min_Edit", "07");
    setText("Sec_Edit", "05");
    setText("Day_Edit", "14");
    setText("Month_Edit", "02");
    setText("Year_Edit", "2014");
    {
        // Fields neither read nor typed since connecting are written after a yes.
        const QuestionAnswers yes(true);
        ASSERT_TRUE(windows->clickAndWait("WriteTime_Button"));
        EXPECT_EQ(yes.asked(), QStringList { "Записать в прибор время 09:07:05 14.02.2014?" });
    }
    EXPECT_EQ(windows->main().panelText(1), "Запись выполнена");
    // Index 1 is unit 7, the meter connected above.
    EXPECT_EQ(simulator.instrument(1).deviceTime(), QDateTime(QDate(2014, 2, 14), QTime(9, 7, 5), Qt::UTC));
    EXPECT_EQ(simulator.instrument(0).deviceTime(), otherBefore);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_P(GatewayWindow, TheCommunicationParametersAndTheConfigurationAreReadAndWrittenThroughIt)
{
    ASSERT_TRUE(connectTo(7));
    ASSERT_TRUE(windows->clickAndWait("Button5"));
    EXPECT_EQ(windows->main().panelText(1), "Параметры коммуникации считаны");
    ASSERT_TRUE(windows->clickAndWait("ReadConf_Button"));
    // The configuration write button is enabled only after a configuration read.
    ASSERT_TRUE(windows->button("WriteConf_Button")->isEnabled());
    setText("Edit4", "4321"); // the configuration's serial number
    ASSERT_TRUE(windows->clickAndWait("WriteConf_Button"));
    EXPECT_EQ(windows->main().panelText(1), "Запись выполнена");
    EXPECT_EQ(simulator.instrument(1).readHolding(sim::reg::kConfigSerialNumber, 1).at(0), 4321);
    // Unit 3's copy of the register must not have taken the value written to unit 7.
    EXPECT_NE(simulator.instrument(0).readHolding(sim::reg::kConfigSerialNumber, 1).at(0), 4321);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_P(GatewayWindow, ArchiveReadThroughFaultsIsTheDirectConnectionsReport)
{
    // The meter at unit 3 holds what a meter reached directly holds, so the
    // report must be the one a direct reading gives, byte for byte.
    sim::Simulator direct(FrozenScenario(kHourlyRecords));
    // The preconditions make a direct reading a valid reference: unit 3 holds the same archives
    // and serial number as the built-in meter.
    ASSERT_EQ(simulator.instrument(0).state().archives, direct.instrument().state().archives);
    ASSERT_EQ(simulator.serialNumber(0), sim::kBuiltInSerialNumber);

    ASSERT_TRUE(connectTo(3));
    ASSERT_TRUE(ReadCurrentDataInto(windows->main()));
    windows->button("Button2")->setEnabled(true);
    // Drops every ninth request and corrupts the CRC of every fifth reply, so the archive read
    // must ask again and still produce the same report.
    simulator.faults().dropEvery = 9;
    simulator.faults().corruptCrcEvery = 5; // RTU frames only
    const int lines = 60;
    setText("HourNum_Edit", QString::number(lines));
    ASSERT_TRUE(windows->clickAndWait("Button2"));

    const QString path = dir.filePath(ArchiveReportFileName(ArchiveKind::Hourly, sim::kBuiltInSerialNumber));
    QFile report(path);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << windows->main().panelText(1).toStdString();
    const auto& records = direct.instrument().state().archives[std::size_t(sim::ArchiveKind::Hourly)];
    // The report covers the last lines + 1 records, starting at index kHourlyRecords - lines - 1.
    EXPECT_EQ(report.readAll(),
        ExpectedReport(
            sim::ArchiveKind::Hourly, records, kHourlyRecords - lines - 1, lines + 1, sim::kBuiltInSerialNumber, 2, 2));
    EXPECT_EQ(windows->main().panelText(1), "Данные сохранены в файл: " + path);
    // 60 archive lines take more than 62 requests only if some requests were repeated after the
    // injected faults.
    EXPECT_GT(simulator.stats(0).requests, std::uint64_t(lines + 2)) << "some requests were asked again";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_P(GatewayWindow, ARecordThatNeverComesIsAskedForFiveTimes)
{
    ASSERT_TRUE(connectTo(7));
    ASSERT_TRUE(ReadCurrentDataInto(windows->main()));
    windows->button("Button2")->setEnabled(true);
    // Resets the counters so the count below includes only the archive read.
    simulator.resetStats();
    // Every request is dropped, so the first record never arrives and the window gives up after
    // five requests.
    simulator.faults().dropEvery = 1;
    setText("HourNum_Edit", QStringLiteral("3"));
    ASSERT_TRUE(windows->clickAndWait("Button2"));
    EXPECT_EQ(simulator.stats(1).requests, 5u);
}

TEST_P(GatewayWindow, AConnectionClosedUnderAnExchangeIsALostLinkReportedAtOnce)
{
    ASSERT_TRUE(connectTo(7));
    LinkTiming timing = state.Link.timing();
    // The delay below keeps the exchange open while the test stops the simulator.
    timing.tcpReplyTimeoutMs = 30000; // far beyond the wait below: only the closing can end the exchange
    state.Link.setTiming(timing);
    simulator.faults().replyDelayMs = 5000;
    windows->button("Button1")->click();
    // Stops the simulator only once the request has arrived, so the socket closes in the middle of
    // that exchange.
    ASSERT_TRUE(RunEventsUntil([this] { return simulator.totalStats().requests == 1; }, 2000));
    simulator.stop();

    ASSERT_TRUE(RunEventsUntil([this] { return windows->disconnectedMenu(); }, 3000));
    // The operation must also end on its own, within 1000 ms, after the lost link is reported.
    ASSERT_TRUE(windows->operationEnds(1000));
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().startsWith("Соединение с прибором разорвано: "))
        << messages.texts().join('\n').toStdString();
    EXPECT_EQ(windows->main().panelText(1), "Соединение разорвано");
}

TEST_P(GatewayWindow, TheChoiceIsSavedInTheGatewaySectionOnClosing)
{
    ASSERT_TRUE(connectTo(7));
    // Closing the main window writes the settings file into the working directory.
    windows->main().close();
    QFile file(dir.filePath("Mirat_modbus.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Type=1 is expected for both gateway kinds; the gateway choice is held only in the [Gateway]
    // section, which the file ends with and which uses CRLF line endings.
    EXPECT_TRUE(text.contains("[Communication]\r\nType=1\r\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(
        GetParam() == Gateway::RtuOverTcp ? "[Gateway]\r\nRtuOverTcp=1\r\n" : "[Gateway]\r\nUnitId=7\r\n"))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, GatewayWindow, ::testing::Values(Gateway::ModbusTcp, Gateway::RtuOverTcp), GatewayName);

// The gateway's own exceptions, when it cannot reach the meter asked for.
struct GatewayExceptionCase {
    const char* name;
    int unit;
    const char* message;
};

// A separate fixture over Modbus TCP alone, where the gateway reports its failures as exception
// replies.
class GatewayExceptions : public ::testing::TestWithParam<GatewayExceptionCase> { };

TEST_P(GatewayExceptions, ShowTheGatewaysOwnWords)
{
    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    sim::Simulator simulator(GatewayScenario());
    const quint16 port = simulator.startTcp();
    ASSERT_NE(port, 0);
    ProgramWindows windows(state, dir.path(), {});
    WhenShown(&windows.dialog(), [&] {
        windows.dialog().setRadioGroupIndex(1);
        Child<QLineEdit>(windows.dialog(), "Edit2")->setText(QStringLiteral("127.0.0.1"));
        Child<QLineEdit>(windows.dialog(), "Edit3")->setText(QString::number(port));
        Child<QLineEdit>(windows.dialog(), "UnitId_Edit")->setText(QString::number(GetParam().unit));
        Child<QPushButton>(windows.dialog(), "Button1")->click();
    });
    windows.main().ConnectClick();
    ASSERT_TRUE(RunEventsUntil([&] { return windows.connectedMenu(); }, 3000));
    ASSERT_TRUE(windows.clickAndWait("Button1"));
    // Exactly one message box, carrying the gateway's own exception text.
    EXPECT_EQ(messages.texts(), QStringList { QString::fromUtf8(GetParam().message) });
    EXPECT_EQ(windows.main().panelText(1), "Ошибка чтения");
    simulator.stop();
}

// Unit 9 is held but unreachable, which gives code 0x0A; units 4 and 255 are not among the held
// units 3, 7 and 9, and each gives code 0x0B.
INSTANTIATE_TEST_SUITE_P(Simulator, GatewayExceptions,
    ::testing::Values(GatewayExceptionCase { "PathDown", 9, "Шлюз: нет пути к прибору (код 0x0A)!" },
        GatewayExceptionCase { "NoSuchUnit", 4, "Шлюз: прибор не ответил (код 0x0B)!" },
        GatewayExceptionCase { "TheInstrumentsOwnUnitIsNotHeld", 255, "Шлюз: прибор не ответил (код 0x0B)!" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
