// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreConnection.h"

#include <QTimeZone>

// The upgrade of an SQLite store to version 3: the instants of the archive
// records' times and of the instrument's clock readings, which SQL there cannot
// work out for want of zones. Each distinct local time is turned into its
// instant once, and one statement a table takes them over.
StoreError FillSqliteInstants(StoreConnection& connection, const QTimeZone& zone);
