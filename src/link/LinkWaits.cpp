#include "link/LinkWaits.h"

#include <QTimer>

#include <algorithm>

void LinkWaits::abortAll()
{
    ++generation_;
    for (QEventLoop* loop : active_)
        loop->exit(kAborted);
}

LinkWaits::End LinkWaits::run(QEventLoop& loop, Ticket ticket, int ms)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire a little early; the modem's guard time and the
    // line's time-outs must last at least as long as asked.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(kTimedOut); });
    deadline.start(std::max(ms, 0));
    active_.push_back(&loop);
    const int code = loop.exec();
    active_.erase(std::find(active_.begin(), active_.end(), &loop));
    // Any code but ours means the application is quitting: no wait may start again.
    if (code != kWoken && code != kTimedOut && code != kAborted) quitting_ = true;
    if (expired(ticket)) return End::Aborted;
    return code == kWoken ? End::Woken : End::TimedOut;
}
