#pragma once

#include "link/Exchange.h"
#include "sim/Instrument.h"
#include "sim/RequestHandler.h"

#include <QByteArray>

// Hands each request PDU to the simulated instrument's own request handler, in
// process, as either interface would deliver it. Every `dropEvery`-th exchange
// is lost (no answer on the serial line, a time-out over TCP) and every
// `corruptEvery`-th fails its frame check, so the reading's retries are exercised.
class SimulatorExchange : public Exchange {
public:
    SimulatorExchange(sim::Instrument& instrument, LinkKind kind)
        : instrument_(instrument)
        , kind_(kind)
    {
    }

    void dropEvery(int n) { dropEvery_ = n; }
    void corruptEvery(int n) { corruptEvery_ = n; }
    int exchanges() const { return exchanges_; }

    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int /*expectedReplyPduLength*/) override
    {
        ++exchanges_;
        if (dropEvery_ > 0 && exchanges_ % dropEvery_ == 0)
            co_return ExchangeResult { kind_ == LinkKind::Serial ? ExchangeError::NoAnswer : ExchangeError::Timeout, {} };
        if (corruptEvery_ > 0 && exchanges_ % corruptEvery_ == 0)
            co_return ExchangeResult {
                kind_ == LinkKind::Serial ? ExchangeError::CrcError : ExchangeError::WrongTransactionId, {}
            };
        reply_ = sim::HandleRequest(instrument_,
            QByteArrayView(
                reinterpret_cast<const char*>(requestPdu.data()), static_cast<qsizetype>(requestPdu.size())));
        co_return ExchangeResult { ExchangeError::None,
            std::span(
                reinterpret_cast<const std::uint8_t*>(reply_.constData()), static_cast<std::size_t>(reply_.size())) };
    }
    Task<bool> paceArchiveRequest(int) override { co_return true; }
    LinkKind kind() const override { return kind_; }

private:
    sim::Instrument& instrument_;
    LinkKind kind_;
    QByteArray reply_;
    int dropEvery_ = 0;
    int corruptEvery_ = 0;
    int exchanges_ = 0;
};
