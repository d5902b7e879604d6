// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FieldAtFault.h"

#include <QLineEdit>

void FocusFieldAtFault(const QString& refusal, std::initializer_list<FieldOfRefusal> fields)
{
    for (const FieldOfRefusal& entry : fields) {
        if (refusal != QString::fromUtf8(entry.refusal)) continue;
        entry.field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(entry.field)) edit->selectAll();
        return;
    }
}
