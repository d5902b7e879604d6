/*
 * Test doubles for the link and report interfaces. ScriptedExchange records each request and its
 * expected reply length, then answers from a first-in-first-out script; an exhausted script means
 * NoAnswer. SimulatorExchange passes each request to sim::HandleRequest and turns an empty reply
 * into NoAnswer. Both keep the last reply in a member that backs the returned span, so a reply's
 * bytes hold only until the next exchange call. RecordingReport keeps statuses and messages apart
 * and also merged in one ordered list.
 */
#pragma once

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
    // One scripted reply; fail() queues one with an error and an empty PDU.
    struct Answer {
        ExchangeError error = ExchangeError::None;
        QByteArray pdu;
    };

    // Serial unless a test needs the exchange to report another link kind.
    explicit ScriptedExchange(LinkKind kind = LinkKind::Serial)
        : kind_(kind)
    {
    }

    void answer(const QByteArray& pdu) { script_.push_back({ ExchangeError::None, pdu }); }
    void fail(ExchangeError error) { script_.push_back({ error, {} }); }

    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override
    {
        // The request bytes are copied here, so the caller's buffer may go away after the call.
        requests.emplace_back(reinterpret_cast<const char*>(requestPdu.data()), qsizetype(requestPdu.size()));
        expectedLengths.push_back(expectedReplyPduLength);
        // Running out of script is answered as silence rather than an error.
        if (script_.empty()) co_return ExchangeResult { ExchangeError::NoAnswer, {} };
        const Answer next = script_.front();
        script_.pop_front();
        // reply_ owns the bytes the returned span points at; the next call overwrites them.
        reply_ = next.pdu;
        co_return ExchangeResult { next.error,
            std::span(reinterpret_cast<const std::uint8_t*>(reply_.constData()), std::size_t(reply_.size())) };
    }
    // Pacing never holds back an archive request in tests.
    Task<bool> paceArchiveRequest(int) override { co_return true; }
    LinkKind kind() const override { return kind_; }

    // Public so tests can compare requests and expected lengths by index, in call order.
    std::vector<QByteArray> requests;
    std::vector<int> expectedLengths;

private:
    LinkKind kind_;
    std::deque<Answer> script_;
    QByteArray reply_;
};

// Hands each request to the simulated instrument in-process, as its servers would.
class SimulatorExchange : public Exchange {
public:
    explicit SimulatorExchange(sim::Instrument& instrument)
        : instrument_(instrument)
    {
    }

    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int) override
    {
        reply_ = sim::HandleRequest(instrument_,
            QByteArrayView(reinterpret_cast<const char*>(requestPdu.data()), qsizetype(requestPdu.size())));
        // The simulator gives nothing back for a request it drops or cannot handle.
        if (reply_.isEmpty()) co_return ExchangeResult { ExchangeError::NoAnswer, {} };
        co_return ExchangeResult { ExchangeError::None,
            std::span(reinterpret_cast<const std::uint8_t*>(reply_.constData()), std::size_t(reply_.size())) };
    }
    Task<bool> paceArchiveRequest(int) override { co_return true; }
    // Reported as TCP whatever the simulator would answer on.
    LinkKind kind() const override { return LinkKind::Tcp; }

private:
    sim::Instrument& instrument_;
    QByteArray reply_;
};

// Keeps what an operation told the operator, in order.
class RecordingReport : public OperationReport {
public:
    void status(const QString& text) override
    {
        statuses << text;
        // events interleaves both kinds with a prefix, so tests can check the order across them.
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
