// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

// Hands control to RunProgram with the command line as given and returns its exit status.
int main(int argc, char** argv)
{
    return RunProgram(argc, argv);
}
