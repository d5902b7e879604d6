// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FieldAtFault.h"

#include <QLineEdit>

void FocusFieldAtFault(QWidget& box, const char* field)
{
    if (!field) return;
    // findChild searches all descendants, so a field inside a nested group box is found too.
    QWidget* widget = box.findChild<QWidget*>(QLatin1String(field));
    if (!widget) return;
    widget->setFocus(Qt::OtherFocusReason);
    // Only line edits get their text selected; other widgets just take focus.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}
