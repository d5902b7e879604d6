// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InstrumentPeer.h"
#include "common/Hex.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/PtyPair.h"
#include "common/ScriptedTcpServer.h"
#include "common/TemporaryWorkingDir.h"
#include "common/WindowSnapshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The current-data block as the instrument fills it.
struct CurrentValues {
    const char* status = "00 00 00 00";
    float flow = 0;
    std::uint16_t forwardDecimals = 2, reverseDecimals = 2;
    std::uint64_t forward = 0, reverse = 0;
    std::uint32_t workTime = 0, runTime = 0;
    std::uint16_t serial = 1234;
    std::uint16_t hours = 1, days = 1, months = 1;
    std::uint16_t second = 0, minute = 0, hour = 0, day = 1, month = 1, year = 2014;
    float pressure = 0;
};

inline QByteArray CurrentDataBlock(const CurrentValues& v)
{
    RegisterBytes b;
    b.raw(v.status).f32(v.flow).zeros(4).u16(v.forwardDecimals).zeros(4).u16(v.reverseDecimals).zeros(14);
    b.u64(v.forward).u64(v.reverse).u32(v.workTime).u32(v.runTime).u16(v.serial);
    b.u16(v.hours).u16(v.days).u16(v.months).zeros(8);
    b.u16(v.second).u16(v.minute).u16(v.hour).u16(v.day).u16(v.month).u16(v.year).f32(v.pressure);
    return b.bytes();
}

// Registers 0x0008-0x0025: the clock, then the configuration of the worked
// example (serial 1234, diameter "50", coefficient 1, maximum flow 50, ...).
inline QByteArray ConfigBlock(float conversionCoefficient = 1)
{
    RegisterBytes b;
    b.u16(7).u16(5).u16(10).u16(26).u16(3).u16(8).u16(2015);
    b.f32(conversionCoefficient).f32(50).f32(0).f32(0).f32(0).f32(0);
    b.u16(3).u16(2).u16(2).u16(1).u16(0).u16(2).u16(1234).u16(0).u16(1).f32(16);
    return b.bytes();
}

// Registers 0x0000-0x0007: network 1, "50 мс" and "19200", parity "Нет",
// data bits "8", stop bits "1", port 502, 192.168.0.10.
inline QByteArray CommBlock()
{
    return Raw("00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00");
}

// Registers 0x0008-0x000E: 09:07:05, Wednesday 14.02.2014.
inline QByteArray ClockBlock()
{
    return Raw("00 05 00 07 00 09 00 0E 00 03 00 02 07 DE");
}

// An instrument that answers every request of the window well.
inline QByteArray GoodInstrument(const QByteArray& pdu, const CurrentValues& current = {})
{
    const QByteArray head = pdu.left(5);
    if (head == Raw("04 10 00 00 2D")) return ReadReplyPdu(0x04, CurrentDataBlock(current));
    if (head == Raw("03 00 08 00 07")) return ReadReplyPdu(0x03, ClockBlock());
    if (head == Raw("03 00 00 00 08")) return ReadReplyPdu(0x03, CommBlock());
    if (head == Raw("03 00 08 00 1E")) return ReadReplyPdu(0x03, ConfigBlock());
    if (pdu.startsWith('\x10')) return WriteReplyPdu(pdu);
    return Raw("80 01");
}

// The main window on a pseudo-terminal (or a scripted TCP peer) that plays
// the instrument, with message boxes recorded instead of shown.
class InstrumentWindow : public ::testing::Test {
protected:
    static constexpr SerialTimeouts kFast { 100, 2, 200, 10, 100 };

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(pty.isValid());
        QLocale::setDefault(QLocale::c());
        LinkTiming timing;
        timing.serial = kFast;
        timing.tcpReplyTimeoutMs = 300;
        state.Link.setTiming(timing);
        windows = std::make_unique<ProgramWindows>(state, dir.path(), QStringList { pty.slavePath() });
        form1 = &windows->main();
    }
    void TearDown() override
    {
        windows.reset();
        QLocale::setDefault(QLocale::c());
    }

    void connectSerial() { windows->connectSerial(); }
    void connectTcp(ScriptedTcpServer& server)
    {
        windows->connectTcp("127.0.0.1", server.port());
        ASSERT_TRUE(RunEventsUntil([&] { return windows->connectedMenu(); }, 3000));
    }
    // The scripted TCP peer answering like `answer` (an empty reply is silence).
    static ScriptedTcpServer::Handler TcpAnswer(RtuInstrumentPeer::Answer answer)
    {
        return [answer](QTcpSocket& client, const QByteArray& request) {
            const QByteArray reply = answer(request.mid(7));
            if (!reply.isEmpty()) client.write(TcpReplyTo(request, reply));
        };
    }

    QPushButton* button(const char* name) { return Child<QPushButton>(*form1, name); }
    QLineEdit* edit(const char* name) { return Child<QLineEdit>(*form1, name); }
    QComboBox* list(const char* name) { return Child<QComboBox>(*form1, name); }
    QString text(const char* name)
    {
        if (auto* label = Child<QLabel>(*form1, name)) return label->text();
        if (auto* field = edit(name)) return field->text();
        ADD_FAILURE() << "no label or edit " << name;
        return {};
    }
    // Clicks and waits for the operation the click started to end.
    void click(const char* name)
    {
        press(name);
        ASSERT_TRUE(windows->operationEnds()) << name;
    }
    // Clicks, and goes on while the operation waits on the instrument.
    void press(const char* name)
    {
        QPushButton* target = button(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isEnabled()) << name;
        target->click();
    }
    WindowSnapshot snapshot() { return SnapshotOf(*form1); }

    TemporaryWorkingDir dir;
    PtyPair pty;
    RtuInstrumentPeer peer { pty };
    AppState state;
    MessageRecorder messages;
    std::unique_ptr<ProgramWindows> windows;
    TForm1* form1 = nullptr;
};
