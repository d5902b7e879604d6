// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// "500ms", "90s", "30m", "2h", "1d" in milliseconds, 0 included; nothing for
// other text (a bare number says no unit, so it is refused).
std::optional<qint64> DurationMilliseconds(const QString& text);
