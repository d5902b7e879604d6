#pragma once

// Starts the program: the application object, the four windows in their
// order, the message loop. Returns the program's exit code.
//
// With --demo the program also runs the simulated instrument beside itself
// and presets the connection to it; a plain start has no options.
int RunProgram(int argc, char** argv);
