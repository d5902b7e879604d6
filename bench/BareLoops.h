// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BenchClock.h"

#include <QString>

// The same record requests as the reading makes, over the same transport, with
// nothing around them: write, wait for the whole reply, next. They check only
// the reply's length, so they give the floor the reading is measured against.
// `failures` counts replies that did not come whole.
BenchSample BareTcpLoop(quint16 port, int records, int& failures);
BenchSample BareSerialLoop(const QString& ptyPath, int records, int& failures);

// A system call that does nothing (a write to no file) but shows `what` to a
// tracer: scripts/bench.sh counts the client's calls between a "begin" mark
// and an "end" mark, which carries the number of exchanges.
void TraceMark(const QString& what);
