#pragma once

#include <QEventLoop>

#include <cstdint>
#include <vector>

// Every wait of the link (a serial read or write, a TCP reply, a pause between
// requests, the modem dialogue) runs through here, in a local event loop, so
// the window keeps painting and handling clicks while the line is busy, and
// one rule ends them all: an abort ends every wait under way, and every later
// wait of the same ticket returns at once.
//
// A ticket is taken when an exchange (or a reading, a dial) begins; an abort
// expires all tickets taken before it. A program that is quitting expires them
// for good.
class LinkWaits {
public:
    enum class End { Woken, TimedOut, Aborted };
    using Ticket = std::uint64_t;

    Ticket ticket() const { return generation_; }
    bool expired(Ticket ticket) const { return quitting_ || ticket != generation_; }

    // Waits at most `ms`. `wire(loop)` connects the signals that end the wait
    // early; they call Wake(loop).
    template <class Wire> End wait(Ticket ticket, int ms, Wire&& wire)
    {
        if (expired(ticket)) return End::Aborted;
        QEventLoop loop;
        wire(loop);
        return run(loop, ticket, ms);
    }
    End pause(Ticket ticket, int ms)
    {
        return wait(ticket, ms, [](QEventLoop&) {});
    }
    static void Wake(QEventLoop& loop) { loop.exit(kWoken); }

    // Ends every wait now and expires every ticket taken so far.
    void abortAll();

private:
    static constexpr int kWoken = 1;
    static constexpr int kTimedOut = 2;
    static constexpr int kAborted = 3;

    End run(QEventLoop& loop, Ticket ticket, int ms);

    // Waits nest (a handler that runs inside one wait may start another).
    std::vector<QEventLoop*> active_;
    Ticket generation_ = 0;
    bool quitting_ = false;
};
