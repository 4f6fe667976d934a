// A stand-in for bcryptprimitives.dll, which Windows 8 and later have and wine 8.0 lacks. The
// Windows libvips imports ProcessPrng from it (the random source of its SVG reader); without it no
// program linking libvips starts under that wine. Built only for test runs under wine and put beside
// the test programs; on Windows the system's own DLL is used.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

extern "C" __declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size);

extern "C" BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
    constexpr SIZE_T kLargestRequest = 0x40000000;
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(size > kLargestRequest ? kLargestRequest : size);
        if (BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return FALSE;
        data += chunk;
        size -= chunk;
    }
    return TRUE;
}
