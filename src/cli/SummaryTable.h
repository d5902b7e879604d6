// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"

#include <QString>

#include <vector>

// The result word a person reads in the table: "прочитан", "нет соединения".
QString MeterResultText(MeterResult result);
// The same for programs: "read", "not_connected".
QString MeterResultKey(MeterResult result);

// Columns Прибор, Результат, Записей, Секунд, Причина; one row a meter.
QString SummaryText(const std::vector<MeterSummary>& rows);
