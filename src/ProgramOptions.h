// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What the command line of the window program asks for. It is read before
// the toolkit starts, so --help and --version need no display; anything it
// does not know (the toolkit's own options such as -platform) is left to the
// toolkit.
struct ProgramOptions {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    bool demo = false;
};

ProgramOptions ParseProgramOptions(int argc, const char* const* argv);

std::string ProgramHelpText();
std::string ProgramVersionText();
