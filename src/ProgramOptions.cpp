// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramOptions.h"

#include "text/ProgramLicence.h"

#include <string_view>

#ifndef MIRAT_VERSION
// Used only when the build does not define MIRAT_VERSION; the version text prints whichever value
// stands here.
#define MIRAT_VERSION "2.1"
#endif

// Arguments are read left to right, and anything not recognised is passed over for the toolkit.
// For example, "--demo --version" gives Version with demo set, while "--version -platform x
// --help" gives Help.
ProgramOptions ParseProgramOptions(int argc, const char* const* argv)
{
    ProgramOptions options;
    // Starting at 1 skips the program's own name, and the null check ends the scan at the first
    // null entry even when argc counts further.
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break; // what follows is not for this program
        if (argument == "--help" || argument == "-h" || argument == "-?") {
            options.action = ProgramOptions::Action::Help;
            return options; // asking for help is answered whatever else the line says
        }
        // There is no early return here, so a later --help still overrides a --version that came
        // before it.
        if (argument == "--version" || argument == "-v")
            options.action = ProgramOptions::Action::Version;
        else if (argument == "--demo")
            options.demo = true;
    }
    return options;
}

std::string ProgramHelpText()
{
    return "Использование: mirat-modbus [--demo] [параметры Qt]\n"
           "Связь с расходомерами МИРАТ по Modbus RTU (COM-порт, модем) и Modbus TCP:\n"
           "текущие данные, архивы и их графики, часы, конфигурация, параметры связи.\n"
           "\n"
           "  --demo          запустить вместе с имитатором прибора на 127.0.0.1 (Modbus TCP);\n"
           "                  настройки и отчёты при этом пишутся во временную папку\n"
           "  -h, --help      показать эту справку и выйти\n"
           "  -v, --version   показать версию и выйти\n"
           "\n"
           "Файл настроек Mirat_modbus.ini читается из папки запуска или из папки программы;\n"
           "установленная из пакета программа без такого файла хранит настройки в\n"
           "~/.config/mirat-modbus/, а отчёты в папке документов (mirat-modbus).\n";
}

std::string ProgramVersionText()
{
    // The name and version share one line, and the licence lines follow after it.
    return std::string("mirat-modbus ") + MIRAT_VERSION + "\n" + kLicenceVersionLines;
}
