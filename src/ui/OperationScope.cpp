#include "ui/OperationScope.h"

#include "link/ExchangeMessages.h"
#include "ui/MessageBox.h"

OperationScope::OperationScope(ExchangeGate& gate)
    : hold_(gate)
{
    if (!hold_) ShowMessage(ExchangeBusyMessage());
}
