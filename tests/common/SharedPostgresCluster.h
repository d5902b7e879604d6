// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/PostgresCluster.h"

// The test program's own PostgreSQL server, started on first use and stopped
// after the last test while the application object still exists. Its password
// goes into PGPASSWORD, which the programs the tests start inherit. Null, with
// the test failed, when the server does not start.
PostgresCluster* SharedPostgresCluster();
