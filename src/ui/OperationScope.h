#pragma once

#include "link/LinkSession.h"

// Held by an operation for its whole run. When another operation (or a dial)
// already runs, the operation does not start and the operator is told why.
class OperationScope {
public:
    explicit OperationScope(LinkSession& link);
    explicit operator bool() const { return static_cast<bool>(hold_); }

private:
    OperationGate::Hold hold_;
};
