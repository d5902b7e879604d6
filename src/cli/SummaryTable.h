// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"
#include "cli/MeterResultTable.h"

#include <QString>

#include <vector>

// Columns Прибор, Результат, Записей, Секунд, Причина; one row a meter.
QString SummaryText(const std::vector<MeterSummary>& rows);
