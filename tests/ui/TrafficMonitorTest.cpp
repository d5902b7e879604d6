// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrafficMonitor.h"
#include "../instrument/QStringPrinter.h"
#include "app/SerialPortSetup.h"
#include "common/Hex.h"
#include "common/MessageRecorder.h"
#include "common/WriteProtection.h"
#include "instrument/FrameLine.h"
#include "link/Crc16.h"
#include "link/LinkSession.h"
#include "link/RtuFrame.h"
#include "sim/Simulator.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "common/AwaitTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Frame = std::vector<std::uint8_t>;

const QColor kTint(0xE0, 0xF0, 0xFF);

Frame Rtu(const std::string& hex)
{
    Frame frame = Bytes(hex.c_str());
    frame.resize(frame.size() + 2);
    EXPECT_TRUE(AppendCrc16(frame, frame.size() - 2));
    return frame;
}

Frame Text(const char* text)
{
    return Frame(text, text + std::char_traits<char>::length(text));
}

std::string Repeat(const char* hexByte, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(" ") + hexByte;
    return out;
}

// A Modbus TCP read request whose transaction identifier names it in the list.
Frame NumberedRequest(int id)
{
    Frame frame = Bytes("00 00 00 00 00 06 FF 04 10 00 00 2D");
    frame[0] = static_cast<std::uint8_t>(id & 0xFF);
    frame[1] = static_cast<std::uint8_t>(id >> 8);
    return frame;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

class TrafficMonitorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        monitor.resize(1100, 400);
        monitor.show();
    }

    void feed(
        qint64 ms, FrameDirection direction, FrameFormat format, const Frame& bytes, LinkKind link = LinkKind::Serial)
    {
        monitor.frameSeen({ ms, direction, link, format, bytes });
    }
    void sent(qint64 ms, const Frame& bytes) { feed(ms, FrameDirection::Sent, FrameFormat::Rtu, bytes); }
    void received(qint64 ms, const Frame& bytes) { feed(ms, FrameDirection::Received, FrameFormat::Rtu, bytes); }
    void unanswered(qint64 ms) { feed(ms, FrameDirection::Unanswered, FrameFormat::Rtu, {}); }

    // The list takes frames in on its own timer; wait for that.
    bool shown(std::size_t frames)
    {
        return QTest::qWaitFor([&] { return monitor.heldFrameCount() == 0 && model().frameCount() == frames; }, 3000);
    }

    const TrafficMonitorModel& model() { return monitor.model(); }
    QString cell(int row, int column) { return model().index(row, column).data().toString(); }
    QString meaning(int row) { return cell(row, TrafficMonitorModel::MeaningColumn); }
    QTableView* table() { return monitor.findChild<QTableView*>(QStringLiteral("FrameTable")); }
    QPushButton* button(const char* name) { return monitor.findChild<QPushButton*>(QString::fromLatin1(name)); }
    QCheckBox* onlyErrors() { return monitor.findChild<QCheckBox*>(QStringLiteral("OnlyErrorsCheckBox")); }
    QString label(const char* name) { return monitor.findChild<QLabel*>(QString::fromLatin1(name))->text(); }

    // A short exchange with one of everything: a reply, an exception, a bad CRC and silence.
    void feedDialogue()
    {
        sent(1000, Rtu("01 03 00 08 00 07"));
        received(1049, Rtu("01 03 0E" + Repeat("11", 14)));
        sent(2000, Rtu("01 46 00 7B"));
        received(2030, Rtu("01 C6 02"));
        sent(3000, Rtu("01 46 00 7C"));
        Frame bad = Rtu("01 46 00 7C" + Repeat("00", 40));
        bad.back() ^= 0xFF;
        received(3052, bad);
        sent(4000, Rtu("01 46 00 7D"));
        unanswered(5000);
    }

    MessageRecorder messages;
    TrafficMonitor monitor;
};

TEST_F(TrafficMonitorWindow, FramesAppearDecodedInOrderWithRoundTrips)
{
    feedDialogue();
    // The link's call only takes a copy: the list follows on its timer.
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(monitor.heldFrameCount(), 8u);
    ASSERT_TRUE(shown(8));

    const std::vector<std::pair<QString, QString>> expected = {
        { Utf8("адрес 1, чтение регистров хранения, с 0x0008, количество 7, CRC верна"), "" },
        { Utf8("адрес 1, чтение регистров хранения, байт данных 14, CRC верна"), "49" },
        { Utf8("адрес 1, часовой архив, запись 123, CRC верна"), "" },
        { Utf8("адрес 1, часовой архив, исключение 2 «Недопустимый адрес данных!», CRC верна"), "30" },
        { Utf8("адрес 1, часовой архив, запись 124, CRC верна"), "" },
        { Utf8("адрес 1, часовой архив, запись 124, ошибка CRC"), "52" },
        { Utf8("адрес 1, часовой архив, запись 125, CRC верна"), "" },
        { Utf8("нет ответа за 1000 мс на запрос от ") + FrameClockText(4000)
                + Utf8(": адрес 1, часовой архив, запись 125, CRC верна"),
            "1000" },
    };
    ASSERT_EQ(model().rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < model().rowCount(); ++row) {
        EXPECT_EQ(meaning(row), expected[row].first) << row;
        EXPECT_EQ(cell(row, TrafficMonitorModel::RoundTripColumn), expected[row].second) << row;
    }
    EXPECT_EQ(cell(0, TrafficMonitorModel::DirectionColumn), Utf8("→"));
    EXPECT_EQ(cell(1, TrafficMonitorModel::DirectionColumn), Utf8("←"));
    EXPECT_EQ(cell(7, TrafficMonitorModel::DirectionColumn), Utf8("×"));
    EXPECT_EQ(cell(0, TrafficMonitorModel::LinkColumn), "COM");
    EXPECT_EQ(cell(0, TrafficMonitorModel::BytesColumn), "01 03 00 08 00 07 85 CA");
    EXPECT_EQ(cell(1, TrafficMonitorModel::TimeColumn), FrameClockText(1049));
    EXPECT_EQ(label("CountLabel"), Utf8("Кадров: 8"));
}

// The list hands its cells only the text they can show: it must look exactly as
// with the whole text, whatever the width of the window and its columns.
TEST_F(TrafficMonitorWindow, LongFramesLookTheSameAsWithTheirWholeText)
{
    feedDialogue();
    received(6000, Rtu("01 04 FA" + Repeat("A5", 250)));
    sent(7000, Text("ATDT 8 800 555 35 35 ииииииииииииииииииииииииииииииииииииииииииииииииииииииии"));
    ASSERT_TRUE(shown(10));
    QTableView* view = table();
    ASSERT_NE(view, nullptr);
    QAbstractItemDelegate* cutting = view->itemDelegate();
    QStyledItemDelegate whole;
    // A row selected and a cell current, as after the operator clicked one.
    monitor.activateWindow();
    view->setFocus();
    view->setCurrentIndex(model().index(5, TrafficMonitorModel::MeaningColumn));
    view->selectRow(8);
    for (const int width : { 400, 1100, 2400 }) {
        monitor.resize(width, 400);
        for (const int meaningWidth : { 40, 300, 900 }) {
            view->setColumnWidth(TrafficMonitorModel::MeaningColumn, meaningWidth);
            view->setItemDelegate(cutting);
            const QImage cut = view->viewport()->grab().toImage();
            view->setItemDelegate(&whole);
            const QImage expected = view->viewport()->grab().toImage();
            view->setItemDelegate(cutting);
            EXPECT_EQ(cut, expected) << "window " << width << ", meaning column " << meaningWidth;
        }
    }
}

// The list skips asking the style for the panels it has seen it leave bare: a
// style that does paint them must still have them painted, in every cell.
TEST_F(TrafficMonitorWindow, AStyleThatPaintsPlainPanelsStillHasThemPainted)
{
    class TintedPanels : public QProxyStyle {
    public:
        void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
            const QWidget* widget) const override
        {
            if (element == PE_PanelItemViewItem) painter->fillRect(option->rect, kTint);
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    };
    feedDialogue();
    ASSERT_TRUE(shown(8));
    QTableView* view = table();
    ASSERT_NE(view, nullptr);
    monitor.resize(1100, 400);
    // Painted first in the plain style, so its bare panels are known before the tinting one comes.
    (void)view->viewport()->grab();
    TintedPanels tinting;
    view->setStyle(&tinting);
    QAbstractItemDelegate* cutting = view->itemDelegate();
    const QImage cut = view->viewport()->grab().toImage();
    QStyledItemDelegate whole;
    view->setItemDelegate(&whole);
    const QImage expected = view->viewport()->grab().toImage();
    view->setItemDelegate(cutting);
    view->setStyle(nullptr);
    EXPECT_EQ(cut, expected);
    // The tint is there at all: a plain row's cell, left of its text.
    const QRect plainCell = view->visualRect(model().index(0, TrafficMonitorModel::MeaningColumn));
    EXPECT_EQ(cut.pixelColor(plainCell.left() + 1, plainCell.center().y()), kTint);
}

TEST_F(TrafficMonitorWindow, ALostReplyNamesItsRequestByTimeWhenTheRequestRowIsCleared)
{
    sent(1000, Rtu("01 04 10 00 00 2D"));
    ASSERT_TRUE(shown(1));
    button("ClearButton")->click();
    unanswered(4000);
    ASSERT_TRUE(shown(1));
    EXPECT_EQ(meaning(0), Utf8("нет ответа за 3000 мс на запрос от ") + FrameClockText(1000));
    // The saved journal's line says the same.
    EXPECT_TRUE(model().lines().value(0).endsWith(Utf8("! нет ответа за 3000 мс на запрос от ") + FrameClockText(1000)))
        << model().lines().value(0).toStdString();
}

TEST_F(TrafficMonitorWindow, ErrorsAreColouredAndTheRestPlain)
{
    feedDialogue();
    ASSERT_TRUE(shown(8));
    const std::vector<bool> inError = { false, false, false, true, false, true, false, true };
    const QVariant plainBackground = model().index(0, 0).data(Qt::BackgroundRole);
    EXPECT_FALSE(plainBackground.isValid()); // the view's own, alternating colours
    for (int row = 0; row < model().rowCount(); ++row)
        for (int column = 0; column < TrafficMonitorModel::ColumnCount; ++column) {
            const QVariant background = model().index(row, column).data(Qt::BackgroundRole);
            EXPECT_EQ(background.isValid(), inError[row]) << row << "," << column;
            if (!inError[row]) continue;
            const QColor fill = background.value<QBrush>().color();
            const QColor ink = model().index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
            // Dark ink on a light fill, far apart in lightness.
            EXPECT_GT(fill.lightness() - ink.lightness(), 150) << row;
            EXPECT_GT(fill.red(), fill.green()) << row; // a red tint
        }
    EXPECT_TRUE(model().decodedAt(3).isError());
    EXPECT_EQ(model().decodedAt(3).fault, FrameFault::Exception);
    EXPECT_EQ(model().decodedAt(5).fault, FrameFault::CrcError);
    EXPECT_EQ(model().decodedAt(7).fault, FrameFault::NoAnswer);
}

// The view asks for all of a cell's roles at once: the answers are the ones asked one by one.
TEST_F(TrafficMonitorWindow, ACellsRolesAskedTogetherAreThoseAskedAlone)
{
    feedDialogue();
    ASSERT_TRUE(shown(8));
    const std::vector<int> roles = { Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole, Qt::BackgroundRole,
        Qt::FontRole, Qt::TextAlignmentRole, Qt::CheckStateRole, Qt::DecorationRole };
    for (int row = 0; row < model().rowCount(); ++row)
        for (int column = 0; column < TrafficMonitorModel::ColumnCount; ++column) {
            const QModelIndex index = model().index(row, column);
            std::vector<QModelRoleData> together(roles.begin(), roles.end());
            model().multiData(index, together);
            for (const QModelRoleData& data : together)
                EXPECT_EQ(data.data(), index.data(data.role())) << row << "," << column << " role " << data.role();
        }
    std::vector<QModelRoleData> outside(roles.begin(), roles.end());
    outside.front().setData(QStringLiteral("stale"));
    model().multiData(model().index(model().rowCount(), 0), outside);
    for (const QModelRoleData& data : outside)
        EXPECT_FALSE(data.data().isValid()) << data.role();
}

TEST_F(TrafficMonitorWindow, OnlyErrorsFiltersNowAndAsFramesCome)
{
    feedDialogue();
    ASSERT_TRUE(shown(8));
    onlyErrors()->setChecked(true);
    ASSERT_EQ(model().rowCount(), 3);
    EXPECT_TRUE(meaning(0).contains(Utf8("исключение 2")));
    EXPECT_TRUE(meaning(1).contains(Utf8("ошибка CRC")));
    // The lost reply still names its request, whose row the filter hides.
    EXPECT_EQ(meaning(2),
        Utf8("нет ответа за 1000 мс на запрос от ") + FrameClockText(4000)
            + Utf8(": адрес 1, часовой архив, запись 125, CRC верна"));
    EXPECT_EQ(label("CountLabel"), Utf8("Кадров: 8, с ошибками: 3"));

    sent(6000, Rtu("01 03 00 08 00 07"));
    received(6040, Rtu("01 03 0E" + Repeat("00", 14)));
    received(6090, Rtu("02 03 0E" + Repeat("00", 14)));
    ASSERT_TRUE(shown(11));
    ASSERT_EQ(model().rowCount(), 4);
    EXPECT_EQ(model().decodedAt(3).fault, FrameFault::WrongAddress);

    onlyErrors()->setChecked(false);
    EXPECT_EQ(model().rowCount(), 11);
    EXPECT_EQ(meaning(9), Utf8("адрес 1, чтение регистров хранения, байт данных 14, CRC верна"));
}

TEST_F(TrafficMonitorWindow, PauseHoldsTheFramesAndShowsThemWhenItEnds)
{
    sent(1000, Rtu("01 03 00 08 00 07"));
    ASSERT_TRUE(shown(1));
    button("PauseButton")->click();
    ASSERT_TRUE(monitor.paused());
    received(1049, Rtu("01 03 0E" + Repeat("11", 14)));
    sent(2000, Rtu("01 46 00 7B"));
    QTest::qWait(3 * TrafficMonitor::kViewUpdateIntervalMs);
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(monitor.heldFrameCount(), 2u);
    EXPECT_EQ(label("CountLabel"), Utf8("Кадров: 1, ожидают показа: 2"));

    button("PauseButton")->click();
    EXPECT_FALSE(monitor.paused());
    ASSERT_EQ(model().rowCount(), 3); // at once, in the order they came
    EXPECT_EQ(meaning(1), Utf8("адрес 1, чтение регистров хранения, байт данных 14, CRC верна"));
    EXPECT_EQ(meaning(2), Utf8("адрес 1, часовой архив, запись 123, CRC верна"));
    EXPECT_EQ(label("CountLabel"), Utf8("Кадров: 3"));
}

TEST_F(TrafficMonitorWindow, ClearEmptiesTheListAndWhatThePauseHeld)
{
    feedDialogue();
    ASSERT_TRUE(shown(8));
    button("PauseButton")->click();
    sent(6000, Rtu("01 03 00 08 00 07"));
    button("ClearButton")->click();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(monitor.heldFrameCount(), 0u);
    button("PauseButton")->click();
    EXPECT_EQ(model().rowCount(), 0);

    // A reply after the clearing is still timed from its request.
    received(6040, Rtu("01 03 0E" + Repeat("00", 14)));
    ASSERT_TRUE(shown(1));
    EXPECT_EQ(cell(0, TrafficMonitorModel::RoundTripColumn), "40");
}

TEST_F(TrafficMonitorWindow, KeepsTheNewestTenThousand)
{
    const int capacity = static_cast<int>(TrafficMonitorModel::kCapacity);
    for (int id = 0; id < capacity; ++id)
        feed(id, FrameDirection::Sent, FrameFormat::ModbusTcp, NumberedRequest(id), LinkKind::Tcp);
    ASSERT_TRUE(shown(TrafficMonitorModel::kCapacity));
    for (int id = capacity; id < capacity + 50; ++id)
        feed(id, FrameDirection::Sent, FrameFormat::ModbusTcp, NumberedRequest(id), LinkKind::Tcp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.heldFrameCount() == 0; }, 3000));

    ASSERT_EQ(model().rowCount(), capacity);
    EXPECT_TRUE(meaning(0).startsWith(Utf8("ид. пакета 50,"))) << meaning(0).toStdString();
    EXPECT_TRUE(meaning(capacity - 1).startsWith(Utf8("ид. пакета 10049,")));
    EXPECT_EQ(model().lines().size(), capacity);
}

TEST_F(TrafficMonitorWindow, MoreThanTenThousandAtOnceKeepsTheNewest)
{
    button("PauseButton")->click();
    const int count = static_cast<int>(TrafficMonitorModel::kCapacity) + 50;
    for (int id = 0; id < count; ++id)
        feed(id, FrameDirection::Sent, FrameFormat::ModbusTcp, NumberedRequest(id), LinkKind::Tcp);
    EXPECT_EQ(monitor.heldFrameCount(), TrafficMonitorModel::kCapacity); // the pause holds no more either
    button("PauseButton")->click();
    ASSERT_EQ(model().rowCount(), static_cast<int>(TrafficMonitorModel::kCapacity));
    EXPECT_TRUE(meaning(0).startsWith(Utf8("ид. пакета 50,")));

    onlyErrors()->setChecked(true);
    EXPECT_EQ(model().rowCount(), 0);
    feed(count, FrameDirection::Unanswered, FrameFormat::ModbusTcp, {}, LinkKind::Tcp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().rowCount() == 1; }, 3000));
    EXPECT_EQ(model().frameCount(), TrafficMonitorModel::kCapacity);
    EXPECT_TRUE(meaning(0).startsWith(Utf8("нет ответа за 1 мс на запрос от ") + FrameClockText(count - 1)
        + Utf8(": ид. пакета ") + QString::number(count - 1) + ','))
        << meaning(0).toStdString();
}

TEST_F(TrafficMonitorWindow, FollowsTheNewestUnlessScrolledUp)
{
    for (int i = 0; i < 200; ++i)
        sent(i, Rtu("01 03 00 08 00 07"));
    ASSERT_TRUE(shown(200));
    QScrollBar* bar = table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(10);
    for (int i = 0; i < 20; ++i)
        sent(1000 + i, Rtu("01 03 00 08 00 07"));
    ASSERT_TRUE(shown(220));
    EXPECT_EQ(bar->value(), 10);

    table()->scrollToBottom();
    sent(2000, Rtu("01 03 00 08 00 07"));
    ASSERT_TRUE(shown(221));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);
}

TEST_F(TrafficMonitorWindow, SaveWritesTheLinesShownAsUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    feedDialogue();
    feed(6000, FrameDirection::Sent, FrameFormat::ModemText, Text("ATDP5551234\r"));
    ASSERT_TRUE(shown(9));
    const QString path = dir.filePath(QStringLiteral("journal.txt"));
    QString suggested;
    monitor.setSavePathChooser([&](QWidget*, const QString& offered) {
        suggested = offered;
        return path;
    });
    button("SaveButton")->click();
    EXPECT_TRUE(suggested.endsWith(QStringLiteral(".txt")));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(' ').toStdString();
    EXPECT_EQ(label("JournalLabel"), Utf8("Журнал сохранен в файл: journal.txt"));

    const QByteArray written = ReadFile(path);
    const QList<QByteArray> lines = written.split('\n');
    ASSERT_EQ(lines.size(), 10); // nine lines, each ending with CR LF
    EXPECT_TRUE(lines.last().isEmpty());
    for (int row = 0; row < 9; ++row) {
        EXPECT_TRUE(lines[row].endsWith('\r'));
        EXPECT_EQ(QString::fromUtf8(lines[row].chopped(1)), FrameLine(model().decodedAt(row)));
    }
    EXPECT_TRUE(lines[8].contains(R"(модем: "ATDP5551234\r", набор номера)"));

    // With only errors shown, the journal holds what the list shows.
    onlyErrors()->setChecked(true);
    ASSERT_TRUE(monitor.saveJournal(path));
    EXPECT_EQ(ReadFile(path).count('\n'), 3);
}

TEST_F(TrafficMonitorWindow, ReadOnlyDirectoryTellsAndLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("journal.txt"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    feedDialogue();
    ASSERT_TRUE(shown(8));
    const UnwritableDirectory locked(dir.path());
    if (!locked.active()) GTEST_SKIP() << "this platform lets no directory refuse files";

    monitor.setSavePathChooser([&](QWidget*, const QString&) { return path; });
    button("SaveButton")->click();
    EXPECT_EQ(messages.texts(), QStringList { Utf8("Ошибка открытия файла: journal.txt") });
    EXPECT_TRUE(label("JournalLabel").isEmpty());
    EXPECT_EQ(ReadFile(path), QByteArray("earlier\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("journal.txt") });
}

TEST_F(TrafficMonitorWindow, ACancelledChoiceWritesNothing)
{
    feedDialogue();
    ASSERT_TRUE(shown(8));
    int asked = 0;
    monitor.setSavePathChooser([&](QWidget*, const QString&) {
        ++asked;
        return QString();
    });
    button("SaveButton")->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(label("JournalLabel").isEmpty());
}

// The real link against the simulated instrument over Modbus TCP on 127.0.0.1.
class TrafficMonitorOnTheLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = simulator.startTcp();
        ASSERT_NE(port, 0);
        LinkTiming timing;
        timing.tcpReplyTimeoutMs = 300;
        session.setTiming(timing);
        session.connectTcp(QStringLiteral("127.0.0.1"), port);
        ASSERT_EQ(Await(session.connection()), std::nullopt);
    }
    void TearDown() override
    {
        session.closeTcp();
        simulator.stop();
    }

    ExchangeResult readHourly(std::uint16_t index)
    {
        std::array<std::uint8_t, 3> pdu {};
        BuildReadArchiveRecord(pdu, Modbus::ReadHourlyRecord, index);
        return Await(session.exchange(pdu, 43));
    }
    QString meaning(int row)
    {
        return monitor.model().index(row, TrafficMonitorModel::MeaningColumn).data().toString();
    }
    bool shown(std::size_t frames)
    {
        return QTest::qWaitFor(
            [&] { return monitor.heldFrameCount() == 0 && monitor.model().frameCount() == frames; }, 3000);
    }

    sim::Simulator simulator;
    quint16 port = 0;
    LinkSession session;
    TrafficMonitor monitor;
};

TEST_F(TrafficMonitorOnTheLink, ListensWhileOpenAndShowsTheExchangesInOrder)
{
    monitor.watch(session);
    EXPECT_FALSE(monitor.listening()); // not shown yet
    monitor.show();
    ASSERT_TRUE(monitor.listening());

    EXPECT_TRUE(readHourly(1).ok());
    simulator.faults().exceptionFunction = Modbus::ReadHourlyRecord;
    simulator.faults().exceptionCode = 2;
    EXPECT_TRUE(readHourly(2).ok()); // the reply check refuses the exception, not the link
    simulator.faults().exceptionFunction = -1;
    simulator.faults().wrongTransactionIdEvery = 1;
    EXPECT_FALSE(readHourly(3).ok());
    ASSERT_TRUE(shown(6));

    EXPECT_EQ(meaning(0), Utf8("ид. пакета 1, протокол 0, длина 4, устройство 255, часовой архив, запись 1"));
    EXPECT_EQ(meaning(1), Utf8("ид. пакета 1, протокол 0, длина 44, устройство 255, часовой архив, запись 1"));
    EXPECT_FALSE(monitor.model().decodedAt(1).isError());
    EXPECT_GE(monitor.model().decodedAt(1).roundTripMs, 0);
    EXPECT_TRUE(meaning(2).startsWith(Utf8("ид. пакета 2,")));
    EXPECT_EQ(monitor.model().decodedAt(3).fault, FrameFault::Exception);
    EXPECT_TRUE(meaning(3).contains(Utf8("исключение 2 «Недопустимый адрес данных!»")));
    EXPECT_EQ(monitor.model().decodedAt(5).fault, FrameFault::WrongTransactionId);
    EXPECT_TRUE(meaning(5).contains(Utf8("(ожидался 3)"))) << meaning(5).toStdString();

    monitor.close();
    EXPECT_FALSE(monitor.listening());
    simulator.faults().wrongTransactionIdEvery = 0;
    EXPECT_TRUE(readHourly(4).ok());
    QTest::qWait(2 * TrafficMonitor::kViewUpdateIntervalMs);
    EXPECT_EQ(monitor.model().frameCount(), 6u);
}

// The serial line to the simulated instrument through its modem, on a pseudo-terminal.
TEST(TrafficMonitorOnTheSerialLine, ShowsTheModemDialogueAndABadCrc)
{
    sim::Simulator simulator;
    const QString path = simulator.startRtuOnPty(1, true);
    ASSERT_FALSE(path.isEmpty());
    LinkSession session;
    session.setSerialAddress(1);
    ASSERT_EQ(OpenSerialPort(session, path), std::nullopt);
    SetSerialTimeouts(session, { 150, 5, 300, 10, 100 });

    TrafficMonitor monitor;
    monitor.show();
    monitor.watch(session);
    ASSERT_TRUE(Await(session.dialModem("ATDP5551234\r")).answer.contains("CONNECT 9600"));
    std::array<std::uint8_t, 3> pdu {};
    BuildReadArchiveRecord(pdu, Modbus::ReadDailyRecord, 1);
    EXPECT_TRUE(Await(session.exchange(pdu, 43)).ok());
    simulator.faults().corruptCrcEvery = 1;
    BuildReadArchiveRecord(pdu, Modbus::ReadDailyRecord, 2);
    EXPECT_EQ(Await(session.exchange(pdu, 43)).error, ExchangeError::CrcError);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return monitor.heldFrameCount() == 0 && monitor.model().frameCount() == 6; }, 3000));
    session.closeSerial();
    simulator.stop();

    const TrafficMonitorModel& model = monitor.model();
    const auto meaning = [&](int row) { return model.decodedAt(row).meaning; };
    EXPECT_EQ(meaning(0), Utf8(R"(модем: "ATDP5551234\r", набор номера)"));
    EXPECT_TRUE(meaning(1).endsWith(Utf8(R"(CONNECT 9600\r\n", соединение установлено)"))) << meaning(1).toStdString();
    EXPECT_EQ(meaning(2), Utf8("адрес 1, суточный архив, запись 1, CRC верна"));
    EXPECT_EQ(meaning(3), Utf8("адрес 1, суточный архив, запись 1, CRC верна"));
    EXPECT_EQ(meaning(4), Utf8("адрес 1, суточный архив, запись 2, CRC верна"));
    EXPECT_EQ(meaning(5), Utf8("адрес 1, суточный архив, запись 2, ошибка CRC"));
    EXPECT_EQ(model.decodedAt(5).fault, FrameFault::CrcError);
    for (const int reply : { 1, 3, 5 }) {
        EXPECT_EQ(model.decodedAt(reply).direction, FrameDirection::Received);
        EXPECT_GE(model.decodedAt(reply).roundTripMs, 0) << reply;
        EXPECT_EQ(model.index(reply, TrafficMonitorModel::RoundTripColumn).data().toString(),
            QString::number(model.decodedAt(reply).roundTripMs));
    }
    EXPECT_EQ(model.decodedAt(3).hex.count(QLatin1Char(' ')) + 1, 46); // the whole reply frame
}

TEST_F(TrafficMonitorOnTheLink, ASessionGoneFirstIsNotTouched)
{
    auto doomed = std::make_unique<LinkSession>();
    monitor.show();
    monitor.watch(*doomed);
    ASSERT_TRUE(monitor.listening());
    doomed.reset();
    monitor.close(); // would detach from a dead session without its guard
    EXPECT_FALSE(monitor.listening());
}

} // namespace

namespace {

// A night's typical traffic: a modem call, current data, archive records with
// a bad CRC, silence and a retry, a refused read, a clock write, the hang-up,
// then a Modbus TCP session with a stray identifier.
void FeedRealisticDialogue(TrafficMonitor& monitor)
{
    qint64 t = QDateTime(QDate::currentDate(), QTime(2, 14, 5, 120)).toMSecsSinceEpoch();
    const auto tell = [&](qint64 after, FrameDirection direction, FrameFormat format, const Frame& bytes,
                          LinkKind link = LinkKind::Serial) {
        t += after;
        monitor.frameSeen({ t, direction, link, format, bytes });
    };
    const auto rtu = [&](qint64 after, FrameDirection direction, const std::string& hex) {
        tell(after, direction, FrameFormat::Rtu, Rtu(hex));
    };
    tell(0, FrameDirection::Sent, FrameFormat::ModemText, Text("ATDP5551234\r"));
    tell(16240, FrameDirection::Received, FrameFormat::ModemText, Text("ATDP5551234\r\r\nCONNECT 9600\r\n"));
    rtu(1000, FrameDirection::Sent, "01 04 10 00 00 2D");
    rtu(141, FrameDirection::Received, "01 04 5A 40 00 00 00 41 49 99 9A" + Repeat("00", 82));
    rtu(100, FrameDirection::Sent, "01 46 00 01");
    rtu(63, FrameDirection::Received, "01 46 00 01 0E 05 0C 0F" + Repeat("3C", 36));
    rtu(100, FrameDirection::Sent, "01 46 00 02");
    Frame noisy = Rtu("01 46 00 02 0E 05 0C 10" + Repeat("3C", 36));
    noisy[20] ^= 0x10;
    tell(64, FrameDirection::Received, FrameFormat::Rtu, noisy);
    rtu(100, FrameDirection::Sent, "01 46 00 02");
    tell(1000, FrameDirection::Unanswered, FrameFormat::Rtu, {});
    rtu(100, FrameDirection::Sent, "01 46 00 02");
    rtu(62, FrameDirection::Received, "01 46 00 02 0E 05 0C 10" + Repeat("3C", 36));
    rtu(100, FrameDirection::Sent, "01 03 00 30 00 02");
    rtu(31, FrameDirection::Received, "01 83 02");
    rtu(100, FrameDirection::Sent, "01 10 00 08 00 07 0E 00 05 00 0E 00 02 00 0F 00 02 00 0C 07 EA");
    rtu(40, FrameDirection::Received, "01 10 00 08 00 07");
    tell(1000, FrameDirection::Sent, FrameFormat::ModemText, Text("+++"));
    tell(1100, FrameDirection::Received, FrameFormat::ModemText, Text("\r\nOK\r\n"));
    tell(10, FrameDirection::Sent, FrameFormat::ModemText, Text("ATH\r"));
    tell(300, FrameDirection::Received, FrameFormat::ModemText, Text("\r\nOK\r\n"));
    tell(60000, FrameDirection::Sent, FrameFormat::ModbusTcp, Bytes("01 00 00 00 00 06 FF 04 10 00 00 2D"),
        LinkKind::Tcp);
    tell(12, FrameDirection::Received, FrameFormat::ModbusTcp,
        Bytes(("01 00 00 00 00 5D FF 04 5A" + Repeat("00", 90)).c_str()), LinkKind::Tcp);
    tell(100, FrameDirection::Sent, FrameFormat::ModbusTcp, Bytes("02 00 00 00 00 04 FF 47 00 05"), LinkKind::Tcp);
    tell(3000, FrameDirection::Unanswered, FrameFormat::ModbusTcp, {}, LinkKind::Tcp);
    tell(100, FrameDirection::Sent, FrameFormat::ModbusTcp, Bytes("03 00 00 00 00 04 FF 47 00 05"), LinkKind::Tcp);
    tell(20, FrameDirection::Received, FrameFormat::ModbusTcp,
        Bytes(("02 00 00 00 00 2C FF 47 00 05" + Repeat("00", 40)).c_str()), LinkKind::Tcp);
}

// The window as a person sees it, saved as a picture (kept in
// MIRAT_SCREENSHOT_DIR when that is set): the short columns show their whole
// text, not an ellipsis.
TEST(TrafficMonitorLooks, ShortColumnsShowTheirWholeText)
{
    TrafficMonitor monitor;
    monitor.resize(1280, 560);
    monitor.show();
    FeedRealisticDialogue(monitor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.heldFrameCount() == 0; }, 3000));
    QTest::qWait(50);

    const QTableView* table = monitor.findChild<QTableView*>(QStringLiteral("FrameTable"));
    const TrafficMonitorModel& model = monitor.model();
    for (const int column : { TrafficMonitorModel::TimeColumn, TrafficMonitorModel::DirectionColumn,
             TrafficMonitorModel::LinkColumn, TrafficMonitorModel::RoundTripColumn }) {
        const QFontMetrics header(table->horizontalHeader()->font());
        EXPECT_LE(header.horizontalAdvance(model.headerData(column, Qt::Horizontal).toString()) + 8,
            table->columnWidth(column));
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, column);
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : table->font());
            EXPECT_LE(metrics.horizontalAdvance(index.data().toString()) + 8, table->columnWidth(column))
                << "row " << row << " column " << column;
        }
    }

    QTemporaryDir temporary;
    const QString directory = qEnvironmentVariableIsSet("MIRAT_SCREENSHOT_DIR")
        ? qEnvironmentVariable("MIRAT_SCREENSHOT_DIR")
        : temporary.path();
    EXPECT_TRUE(monitor.grab().save(QDir(directory).filePath(QStringLiteral("traffic-monitor.png"))));
}

} // namespace
