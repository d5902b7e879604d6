// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/RunMetrics.h"
#include "store/StoreLocation.h"

#include <QString>

#include <optional>

// Writes the run's metrics to `path` whole (aside, then renamed), after
// taking the archives' newest records and gaps from the store when the run
// had one (opened for reading only). Why the file could not be written, if so.
std::optional<QString> WriteMetricsFile(
    const QString& path, RunMetrics& metrics, const std::optional<StoreLocation>& store, double seconds, int exitCode);
