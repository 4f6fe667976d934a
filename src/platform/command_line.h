#pragma once
// A console program's arguments and output as UTF-8 (command_line_<platform>.cpp). POSIX systems
// hand over the bytes the user typed, which the program takes as UTF-8 as they are. Windows keeps
// the command line in UTF-16 and gives `main` a lossy translation into the local code page, and its
// console shows bytes in that code page unless told otherwise.

#include <string>
#include <vector>

namespace sc {

// The program's arguments after its own name, in UTF-8: on Windows read again from the UTF-16
// command line (argv is ignored there), elsewhere argv[1..argc).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Makes the console show the UTF-8 that the program writes to standard output and standard error
// (on Windows, switches the console's output code page to UTF-8 until the program ends). Output into
// a file or a pipe is UTF-8 bytes on every platform either way.
void use_utf8_console_output();

}  // namespace sc
