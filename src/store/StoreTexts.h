// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"
#include "store/ArchiveRecordTime.h"
#include "store/StoreError.h"

#include <QString>

// What the operator is told of records the store kept apart (StoreErrorText,
// declared with StoreError, is made in the same place).

// "Запись часового архива за 2024-03-05T14:00 отличается от сохранённой ранее: оставлена сохранённая"
QString ArchiveConflictText(ArchiveKind kind, const ArchiveRecordTime& time);

// "Запись часового архива с невозможным временем 2024-13-05T14 сохранена отдельно"
QString BadRecordText(ArchiveKind kind, const ArchiveRecord& record);
