// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MetricsFile.h"

#include "store/MeterStore.h"
#include "text/FileReplace.h"

std::optional<QString> WriteMetricsFile(
    const QString& path, RunMetrics& metrics, const std::optional<StoreLocation>& store, double seconds, int exitCode)
{
    if (store) {
        // The links are closed by now: a slow store holds up nothing but the file.
        StoreOptions options;
        options.readOnly = true;
        auto opened = MeterStore::open(*store, options);
        if (opened.ok()) {
            const auto stored = (*opened.value)->watchedMeters();
            if (stored.ok()) metrics.addStored(*stored.value);
        }
    }
    const FileWriteResult written
        = ReplaceFile(path, MetricsText(metrics.finish(seconds, exitCode)), FileDurability::Snapshot);
    if (written.ok()) return std::nullopt;
    return written.reason;
}
