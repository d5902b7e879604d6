// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stand-ins for the link the operation and reading tests share: an
// exchange that answers from a script, one that hands each request to the
// simulated instrument in-process, and a report that keeps what an operation
// told the operator.

#include "instrument/OperationReport.h"
#include "link/Exchange.h"
#include "sim/Instrument.h"
#include "sim/RequestHandler.h"

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <vector>

// Records every request PDU and answers from a script: a reply PDU or an error.
class ScriptedExchange : public Exchange {
public:
    struct Answer {
        ExchangeError error = ExchangeError::None;
        QByteArray pdu;
    };

    explicit ScriptedExchange(LinkKind kind = LinkKind::Serial)
        : kind_(kind)
    {
    }

    void answer(const QByteArray& pdu) { script_.push_back({ ExchangeError::None, pdu }); }
    void fail(ExchangeError error) { script_.push_back({ error, {} }); }

    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override
    {
        requests.emplace_back(reinterpret_cast<const char*>(requestPdu.data()), qsizetype(requestPdu.size()));
        expectedLengths.push_back(expectedReplyPduLength);
        if (script_.empty()) co_return ExchangeResult { ExchangeError::NoAnswer, {} };
        const Answer next = script_.front();
        script_.pop_front();
        reply_ = next.pdu;
        co_return ExchangeResult { next.error,
            std::span(reinterpret_cast<const std::uint8_t*>(reply_.constData()), std::size_t(reply_.size())) };
    }
    Task<bool> paceArchiveRequest(int) override { co_return true; }
    LinkKind kind() const override { return kind_; }

    std::vector<QByteArray> requests;
    std::vector<int> expectedLengths;

private:
    LinkKind kind_;
    std::deque<Answer> script_;
    QByteArray reply_;
};

// Hands each request PDU to the simulated instrument's own request handler, in
// process, as either interface would deliver it. Every `dropEvery`-th exchange
// is lost (no answer on the serial line, a time-out over TCP) and every
// `corruptEvery`-th fails its frame check, so the reading's retries are exercised.
class SimulatorExchange : public Exchange {
public:
    explicit SimulatorExchange(sim::Instrument& instrument, LinkKind kind = LinkKind::Tcp)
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
        if (reply_.isEmpty()) co_return ExchangeResult { ExchangeError::NoAnswer, {} };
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

// Keeps what an operation told the operator, in order; over any report of
// operations (an archive reading's adds its own steps).
template <typename Report = OperationReport> class RecordingReportOf : public Report {
public:
    void status(const QString& text) override
    {
        statuses << text;
        events << QStringLiteral("status: ") + text;
    }
    void message(const QString& text) override
    {
        messages << text;
        events << QStringLiteral("message: ") + text;
    }

    QStringList statuses;
    QStringList messages;
    QStringList events;
};

using RecordingReport = RecordingReportOf<>;
