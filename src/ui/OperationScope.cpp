#include "ui/OperationScope.h"

#include "ui/MessageBox.h"

const char kExchangeBusyMessage[] = "Идет обмен с прибором. Дождитесь его окончания.";

OperationScope::OperationScope(ExchangeGate& gate)
    : hold_(gate)
{
    if (!hold_) ShowMessage(QString::fromUtf8(kExchangeBusyMessage));
}
