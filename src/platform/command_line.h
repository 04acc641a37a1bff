#pragma once
// The program's own command line and standard streams.
#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, as UTF-8 (Windows hands main() the ANSI code page's
// rendering, so they are read again from the wide command line there).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Standard input, output and error carry bytes as they are: no line-end translation. A windowed
// program (Morvane on Windows) run from a terminal without redirection writes to that terminal.
void prepare_standard_streams();

}  // namespace platform
