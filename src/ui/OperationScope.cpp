/*
 * Takes the link's operation hold, telling the operator when another operation has it.
 */
#include "ui/OperationScope.h"

#include "instrument/OperatorTexts.h"
#include "ui/MessageBox.h"

OperationScope::OperationScope(LinkSession& link)
    : hold_(link.holdOperation())
{
    if (!hold_) ShowMessage(ExchangeBusyMessage());
}
