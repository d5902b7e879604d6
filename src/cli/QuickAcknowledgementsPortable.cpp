// SPDX-License-Identifier: GPL-3.0-or-later
// Quick acknowledgements where the system has no switch for them.
// Built where QuickAcknowledgementsPosix.cpp is not.
#include "cli/QuickAcknowledgements.h"

#include <QtGlobal>

#ifndef Q_OS_UNIX

void AcknowledgeAtOnce(int) { }

#endif // !Q_OS_UNIX
