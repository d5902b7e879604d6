// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// After an entry check's refusal: the operator lands on the field at fault,
// `field` by its objectName among the children of `box`, its text selected
// for typing over. Nothing moves when `field` is nullptr.
void FocusFieldAtFault(QWidget& box, const char* field);
