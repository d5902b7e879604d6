// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many files, sockets and serial lines the process may hold open at once.
// A fleet run holds one a running meter, and a few for its own streams and store.

// Raises the process's own (soft) limit to the most the system allows it, once at start.
void RaiseOpenFileLimit();
// The limit in force; a large number where the system sets none.
long OpenFileLimit();
