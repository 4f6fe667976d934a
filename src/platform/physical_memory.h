#pragma once
// How much memory the machine has (physical_memory_<platform>.cpp).

#include <cstdint>

namespace sc {

// The installed physical memory in bytes, as the system reports it; 0 when it cannot be told.
std::uint64_t physical_memory_bytes() noexcept;

}  // namespace sc
