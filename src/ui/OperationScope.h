#pragma once

#include "link/ExchangeGate.h"

// Held by an operation for its whole run. When another exchange (or a dial)
// already runs, the operation does not start and the operator is told why.
class OperationScope {
public:
    explicit OperationScope(ExchangeGate& gate);
    explicit operator bool() const { return static_cast<bool>(hold_); }

private:
    ExchangeGate::Hold hold_;
};
