#include "app/dpi_awareness.h"

namespace sc {

// Only Windows needs a DPI declaration; elsewhere the toolkit scales on its own.
void declare_dpi_awareness() {}

}  // namespace sc
