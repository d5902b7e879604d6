// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Asks the system to acknowledge what arrives on a TCP socket at once rather
// than after its usual delay (up to 40 ms on Linux), until it next decides to
// delay again. For a run waiting on a peer that batches its small writes: the
// peer holds its next one back until ours arrives. Nothing where the system
// has no such switch.
void AcknowledgeAtOnce(int socket);
