#pragma once
// Kernels that the compiler turns into vector code. On x86-64 they are also compiled for AVX2 and
// picked at load time when the processor has it (about twice as fast); the plain build stays SSE2
// so that the program runs on any x86-64. Functions marked SC_MULTIVERSION need external linkage:
// some compilers refuse clones of functions with internal linkage.
//
// ThreadSanitizer instruments the load-time resolver that picks the clone, which then runs before
// the sanitizer's runtime exists and crashes: sanitizer builds use the plain kernel. Windows has no
// load-time resolver: the plain kernel there too.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SC_NO_LOAD_TIME_DISPATCH
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SC_NO_LOAD_TIME_DISPATCH
#endif
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(SC_PORTABLE_ONLY) && !defined(SC_NO_LOAD_TIME_DISPATCH)
#define SC_MULTIVERSION __attribute__((target_clones("avx2", "default")))
#else
#define SC_MULTIVERSION
#endif

#if defined(__GNUC__) || defined(__clang__) || defined(_MSC_VER)
#define SC_RESTRICT __restrict
#else
#define SC_RESTRICT
#endif
