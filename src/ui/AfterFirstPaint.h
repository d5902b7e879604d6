// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

// Runs `work` once, on the event loop, just after `window` has painted for
// the first time: what the operator does not need to see the window goes
// there, so the window appears sooner.
void AfterFirstPaint(QWidget& window, std::function<void()> work);
