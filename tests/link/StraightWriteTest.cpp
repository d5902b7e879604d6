// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/StraightWrite.h"
#include "common/EventWait.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

// Requests go straight to the descriptor when nothing waits before them; what
// the system does not take is queued on the device behind what came first, so
// every byte goes, and in the order written.

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// A loopback connection with small socket buffers, its far end not reading
// until the test says so.
struct Connection {
    QTcpServer server;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> far;

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost)) return false;
        const int small = 4096;
        ::setsockopt(static_cast<int>(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client.waitForConnected(3000) || !server.waitForNewConnection(3000)) return false;
        far.reset(server.nextPendingConnection());
        ::setsockopt(static_cast<int>(client.socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        return far != nullptr;
    }
    int descriptor() const { return static_cast<int>(client.socketDescriptor()); }
};

TEST(StraightWrite, BytesTheSystemTakesAtOnceGoWithoutTheDeviceQueue)
{
    Connection connection;
    ASSERT_TRUE(connection.open());
    const auto request = Pattern(12, 1);
    EXPECT_EQ(SendOrQueue(connection.client, connection.descriptor(), DescriptorKind::Socket, request), 12);
    EXPECT_EQ(connection.client.bytesToWrite(), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return connection.far->bytesAvailable() >= 12; }, 3000));
    const QByteArray got = connection.far->readAll();
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), request);
}

TEST(StraightWrite, WhatTheSystemCannotTakeIsQueuedAndLaterBytesWaitBehindIt)
{
    Connection connection;
    ASSERT_TRUE(connection.open());
    std::vector<std::uint8_t> expected;
    // Fill the system's buffers: the far end reads nothing yet. Bounded, whatever the kernel allows.
    const auto chunk = Pattern(4096, 3);
    for (int i = 0; i < 16384; ++i) {
        const std::size_t took = WriteStraight(connection.descriptor(), DescriptorKind::Socket, chunk);
        expected.insert(expected.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(took));
        if (took < chunk.size()) break;
    }
    ASSERT_EQ(WriteStraight(connection.descriptor(), DescriptorKind::Socket, chunk), 0u) << "the buffers never filled";

    const auto first = Pattern(300, 11);
    EXPECT_EQ(SendOrQueue(connection.client, connection.descriptor(), DescriptorKind::Socket, first), 300);
    EXPECT_GT(connection.client.bytesToWrite(), 0);
    expected.insert(expected.end(), first.begin(), first.end());

    // The far end makes room, but the queued bytes have not gone yet: the next
    // ones must not overtake them.
    std::vector<std::uint8_t> received;
    const auto takeWhatCame = [&] {
        // What the far socket has buffered came before what is still in the system.
        const QByteArray buffered = connection.far->readAll();
        received.insert(received.end(), buffered.begin(), buffered.end());
        std::array<char, 65536> scrap;
        const int far = static_cast<int>(connection.far->socketDescriptor());
        for (ssize_t n = 0; (n = ::recv(far, scrap.data(), scrap.size(), MSG_DONTWAIT)) > 0;)
            received.insert(received.end(), scrap.begin(), scrap.begin() + n);
    };
    takeWhatCame();
    const auto second = Pattern(200, 29);
    EXPECT_EQ(SendOrQueue(connection.client, connection.descriptor(), DescriptorKind::Socket, second), 200);
    expected.insert(expected.end(), second.begin(), second.end());

    // The device's queue goes from the event loop; the far end takes the rest.
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            takeWhatCame();
            return received.size() >= expected.size();
        },
        10000));
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "bytes lost or out of order";
}

TEST(StraightWrite, ASocketWhosePeerHasGoneTakesNothingAndRaisesNoSignal)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
    EXPECT_EQ(WriteStraight(pair[0], DescriptorKind::Socket, Pattern(10, 5)), 0u);
    ::close(pair[0]);
}

TEST(StraightWrite, WithoutADescriptorEverythingIsQueuedOnTheDevice)
{
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    const auto bytes = Pattern(10, 9);
    EXPECT_EQ(WriteStraight(-1, DescriptorKind::Terminal, bytes), 0u);
    EXPECT_EQ(SendOrQueue(device, -1, DescriptorKind::Terminal, bytes), 10);
    EXPECT_EQ(std::vector<std::uint8_t>(device.data().begin(), device.data().end()), bytes);
}

} // namespace
