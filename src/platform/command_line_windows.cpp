// Arguments and console output on Windows: the UTF-16 command line, split as the C runtime splits it,
// and the console's output code page.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdlib>

#include "platform/command_line.h"

namespace sc {

namespace {

std::string utf8_from_wide(const wchar_t* wide) {
    const int length = static_cast<int>(wcslen(wide));
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
    return text;
}

UINT original_output_code_page = 0;

void restore_output_code_page() {
    if (original_output_code_page != 0) SetConsoleOutputCP(original_output_code_page);
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Out of memory at start-up: the local code page's arguments are better than none.
        if (argc <= 1) return {};
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(utf8_from_wide(wide[i]));
    LocalFree(wide);
    return args;
}

void use_utf8_console_output() {
    // The console keeps its code page after the program; the user's other programs expect theirs.
    const UINT current = GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8) return;  // no console, or already UTF-8
    if (!SetConsoleOutputCP(CP_UTF8)) return;
    original_output_code_page = current;
    std::atexit(restore_output_code_page);
}

}  // namespace sc
