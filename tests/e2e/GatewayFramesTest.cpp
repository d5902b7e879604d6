// SPDX-License-Identifier: GPL-3.0-or-later
// The exact bytes the window sends to a meter behind a gateway and takes from
// it, for Modbus TCP with a unit identifier and for RTU frames through TCP,
// with a peer whose every answer the test scripts; and what the frame
// observers (the traffic monitor) see of them.

#include "common/EventWait.h"
#include "common/Hex.h"
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/ProgramWindows.h"
#include "common/ScriptedTcpServer.h"
#include "common/TemporaryWorkingDir.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The clock 14.02.2014 09:07:05, a Friday, as the clock registers hold it.
#define CLOCK_REGISTERS "00 05 00 07 00 09 00 0E 00 05 00 02 07 DE"

struct FramesCase {
    const char* name;
    bool rtu; // RTU frames through TCP; else Modbus TCP
    int unit; // the unit identifier, or the RTU address
    const char* request; // on the wire, whole
    const char* reply; // the peer's answer, whole; empty: none
    const char* message; // the message box, if any
    const char* panel; // status panel 1 afterwards
};

void PrintTo(const FramesCase& c, std::ostream* out)
{
    *out << c.name;
}

class GatewayFrames : public ::testing::TestWithParam<FramesCase>, public FrameObserver {
protected:
    void frameSeen(const FrameRecord& frame) override
    {
        seen.push_back({ frame.direction, frame.link, frame.format,
            QByteArray(reinterpret_cast<const char*>(frame.bytes.data()), qsizetype(frame.bytes.size())) });
    }

    struct Seen {
        FrameDirection direction;
        LinkKind link;
        FrameFormat format;
        QByteArray bytes;
    };
    std::vector<Seen> seen;
};

TEST_P(GatewayFrames, TheClockReadIsTheseBytesBothWays)
{
    const FramesCase& c = GetParam();
    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    LinkTiming timing;
    timing.tcpReplyTimeoutMs = 300;
    timing.networkRtuIntervalMs = 50;
    state.Link.setTiming(timing);
    ScriptedTcpServer peer([&](QTcpSocket& client, const QByteArray&) {
        if (*c.reply) client.write(Raw(c.reply));
    });
    ProgramWindows windows(state, dir.path(), {});
    state.Link.attachObserver(this);

    WhenShown(&windows.dialog(), [&] {
        windows.dialog().setRadioGroupIndex(c.rtu ? 2 : 1);
        Child<QLineEdit>(windows.dialog(), "Edit2")->setText(QStringLiteral("127.0.0.1"));
        Child<QLineEdit>(windows.dialog(), "Edit3")->setText(QString::number(peer.port()));
        Child<QLineEdit>(windows.dialog(), c.rtu ? "Edit1" : "UnitId_Edit")->setText(QString::number(c.unit));
        Child<QPushButton>(windows.dialog(), "Button1")->click();
    });
    windows.main().ConnectClick();
    ASSERT_TRUE(RunEventsUntil([&] { return windows.connectedMenu(); }, 3000));
    ASSERT_TRUE(windows.clickAndWait("ReadTime_Button"));

    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(HexOf(peer.requests()[0]), HexOf(Raw(c.request)));
    EXPECT_EQ(messages.texts(), *c.message ? QStringList { QString::fromUtf8(c.message) } : QStringList {});
    // A good read adds the offset from the computer's clock to its status.
    EXPECT_TRUE(windows.main().panelText(1).startsWith(QString::fromUtf8(c.panel)))
        << windows.main().panelText(1).toStdString();
    if (QString::fromUtf8(c.panel) == "Данные считаны") {
        EXPECT_EQ(Child<QLineEdit>(windows.main(), "Hour_Edit")->text(), "09");
        EXPECT_EQ(Child<QLineEdit>(windows.main(), "Year_Edit")->text(), "2014");
    }

    // The observers see the frames whole, RTU frames through TCP as RTU frames.
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0].direction, FrameDirection::Sent);
    EXPECT_EQ(seen[0].link, c.rtu ? LinkKind::RtuOverTcp : LinkKind::Tcp);
    EXPECT_EQ(seen[0].format, c.rtu ? FrameFormat::Rtu : FrameFormat::ModbusTcp);
    EXPECT_EQ(HexOf(seen[0].bytes), HexOf(Raw(c.request)));
    if (*c.reply && seen.size() > 1 && seen[1].direction == FrameDirection::Received) {
        EXPECT_EQ(seen[1].format, seen[0].format);
        EXPECT_EQ(HexOf(seen[1].bytes), HexOf(Raw(c.reply)));
    }
    state.Link.detachObserver(this);
}

INSTANTIATE_TEST_SUITE_P(Window, GatewayFrames,
    ::testing::Values(
        // Modbus TCP: transaction 1 (low byte first), protocol 0, length 6, the unit identifier, the PDU.
        FramesCase { "ModbusTcpUnit7", false, 7, "01 00 0000 0006 07 03 0008 0007",
            "01 00 0000 0011 07 03 0E " CLOCK_REGISTERS, "", "Данные считаны" },
        FramesCase { "ModbusTcpUnit0", false, 0, "01 00 0000 0006 00 03 0008 0007",
            "01 00 0000 0011 00 03 0E " CLOCK_REGISTERS, "", "Данные считаны" },
        FramesCase { "ModbusTcpGatewayException0B", false, 7, "01 00 0000 0006 07 03 0008 0007",
            "01 00 0000 0003 07 83 0B", "Шлюз: прибор не ответил (код 0x0B)!", "Ошибка чтения" },
        // RTU through TCP: the address, the PDU and the CRC low byte first, as on the serial line.
        FramesCase { "RtuOverTcpAddress7", true, 7, "07 03 0008 0007 85 AC", "07 03 0E " CLOCK_REGISTERS " 70 FD", "",
            "Данные считаны" },
        FramesCase { "RtuOverTcpException", true, 7, "07 03 0008 0007 85 AC", "07 83 02 20 F0",
            "Недопустимый адрес данных!", "Ошибка чтения" },
        FramesCase { "RtuOverTcpBadCrc", true, 7, "07 03 0008 0007 85 AC", "07 03 0E " CLOCK_REGISTERS " 70 FE",
            "Ошибка CRC!", "Ошибка чтения" },
        FramesCase { "RtuOverTcpAnotherAddress", true, 7, "07 03 0008 0007 85 AC", "03 03 0E " CLOCK_REGISTERS " 32 3C",
            "Устройство не отвечает!", "Ошибка чтения" },
        FramesCase { "RtuOverTcpPartialFrame", true, 7, "07 03 0008 0007 85 AC", "07 03 0E 00 05 00 07", "Ошибка CRC!",
            "Ошибка чтения" },
        FramesCase {
            "RtuOverTcpSilence", true, 7, "07 03 0008 0007 85 AC", "", "Устройство не отвечает!", "Ошибка чтения" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
