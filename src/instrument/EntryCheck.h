// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The verdict of an entry check. Fields are taken one by one in their fixed
// order, so `stored` holds every field accepted before a refusal; the caller
// keeps it either way and sends only when nothing was refused.
template <typename Record> struct EntryCheck {
    Record stored;
    QString refusal; // the first refused field's "Ошибка ввода ..." text; empty when all passed
    // The refused field's objectName in its window ("Hour_Edit"), so the window
    // can put the operator on it without reading the text; nullptr when all passed.
    const char* field = nullptr;

    bool accepted() const { return refusal.isEmpty(); }
};

// A list with no item selected.
inline constexpr int kNoSelection = -1;
