// The installed physical memory on Windows.

#include <windows.h>

#include "platform/physical_memory.h"

namespace sc {

std::uint64_t physical_memory_bytes() noexcept {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return static_cast<std::uint64_t>(status.ullTotalPhys);
}

}  // namespace sc
