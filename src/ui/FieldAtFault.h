// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <initializer_list>

// Which field an entry check's refusal ("Ошибка ввода часа") speaks of.
struct FieldOfRefusal {
    const char* refusal;
    QWidget* field;
};

// After the refusal's message: the operator lands on the field at fault, its
// text selected for typing over.
void FocusFieldAtFault(const QString& refusal, std::initializer_list<FieldOfRefusal> fields);
