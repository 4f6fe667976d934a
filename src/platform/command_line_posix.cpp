// Arguments and console output on POSIX systems: bytes in, bytes out.

#include "platform/command_line.h"

namespace sc {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    if (argc <= 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

void use_utf8_console_output() {}

}  // namespace sc
