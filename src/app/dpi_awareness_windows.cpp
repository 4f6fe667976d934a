#include "app/dpi_awareness.h"

#include <windows.h>

namespace sc {

void declare_dpi_awareness() {
    // Looked up at run time: shcore.dll and its SetProcessDpiAwareness exist only from Windows 8.1 on.
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) return;
    using SetAwareness = HRESULT(WINAPI*)(int);
    FARPROC proc = GetProcAddress(shcore, "SetProcessDpiAwareness");
    if (proc != nullptr) {
        constexpr int kSystemDpiAware = 1;
        // The result is ignored: a refused call (awareness already set) changes nothing for us.
        reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(proc))(kSystemDpiAware);
    }
    FreeLibrary(shcore);
}

}  // namespace sc
