// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TalliedLinkReader.h"

#include <QObject>

// The tally watches the session as an observer; lost lines and refused replies come from the
// session's signals. The session is the lambdas' context, so they are dropped together with it.
TalliedLinkReader::TalliedLinkReader(StopRequest& stop, QChar decimalPoint)
    : LinkMeterReader(stop, decimalPoint)
{
    session().attachObserver(&tally_);
    QObject::connect(&session(), &LinkSession::linkLost, &session(), [this] { tally_.lineLost(); });
    QObject::connect(&session(), &LinkSession::progress, &session(), [this](const LinkProgress& step) {
        if (step.step == LinkProgress::Step::Refused) tally_.replyRefused(step.error);
    });
}

TalliedLinkReader::~TalliedLinkReader()
{
    // Detached here, so the session keeps no pointer to the tally once the tally is gone.
    session().detachObserver(&tally_);
}
