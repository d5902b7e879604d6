/*
 * Runs one request and reply over the serial line, reporting each stage as progress text, and
 * returns the bytes read, or 0 when the port is closed or the write was interrupted.
 */
#include "link/SerialTransaction.h"

int SerialTransaction(SerialLine& port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
    const ProgressText& progress, LinkWaits::Ticket ticket)
{
    progress(QString());
    if (!port.isOpen()) return 0;
    progress(QStringLiteral("Передача запроса"));
    port.purge();
    port.write(request.data(), static_cast<int>(request.size()), ticket);
    if (port.interrupted()) return 0;
    progress(QStringLiteral("Ожидание ответа"));
    const int received = port.read(reply.data(), static_cast<int>(reply.size()), ticket);
    progress(QStringLiteral("Принято %1 байт").arg(received));
    return received;
}
