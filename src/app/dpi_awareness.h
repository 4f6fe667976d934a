#pragma once

namespace sc {

// Declares the process system-DPI-aware on Windows, before any window exists; every failure is
// ignored. Does nothing on other platforms.
void declare_dpi_awareness();

}  // namespace sc
