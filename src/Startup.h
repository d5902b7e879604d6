// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starts the program: the application object, the four windows in their
// order, the message loop. Returns the program's exit code.
//
// --help and --version answer before the toolkit starts, so they need no
// display. With --demo the program also runs the simulated instrument beside
// itself and presets the connection to it.
int RunProgram(int argc, char** argv);
