// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"
#include "cli/ReadOptions.h"
#include "store/StoreTurn.h"

#include <memory>

// The store of a mirat-read run, opened once; each meter's turn begins here.
class StoreSession {
public:
    StoreSession(StoreThread& store, const ReadRequest& request);

    std::unique_ptr<StoreTurn> beginTurn(const MeterTarget& meter);

private:
    StoreThread& store_;
    ReadRequest request_;
};

// Ends the meter's run with its outcome, after every write of the turn. A
// failure of the store turns an outcome that would have been a success into a
// failed write naming the store.
Task<void> FinishStoreTurn(StoreTurn& turn, MeterOutcome& outcome);
