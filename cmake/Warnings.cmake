# Compiler warnings for the project's own code: src/, tests/, bench/ and fuzz/. They are set for
# this directory tree before any target is added, so every target of the project gets them, and
# none else; Qt, libvips, GoogleTest and Google Benchmark come in through imported targets, whose
# headers the compilers read as system headers and do not warn about.
#
# SC_WERROR=ON turns every warning into an error; scripts/test.sh builds that way, so that a new
# warning fails the tests instead of scrolling past.
option(SC_WERROR "Treat compiler warnings as errors" OFF)

if(MSVC)
  # /permissive- for standard conformance, /utf-8 because the sources hold Japanese texts.
  set(SC_WARNING_FLAGS /W4 /permissive- /utf-8)
  if(SC_WERROR)
    list(APPEND SC_WARNING_FLAGS /WX)
  endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(SC_WARNING_FLAGS
    -Wall -Wextra -Wpedantic
    -Wshadow
    -Wnon-virtual-dtor
    -Woverloaded-virtual
    -Wold-style-cast
    -Wcast-qual
    # Narrowing and integer-to-floating conversions; mixing signed and unsigned sizes is left
    # alone, as the pixel arithmetic does it on purpose throughout.
    -Wconversion -Wno-sign-conversion
    -Wdouble-promotion
    -Wformat=2
    -Wimplicit-fallthrough
    -Wmissing-declarations
    -Wextra-semi
    -Wundef)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND SC_WARNING_FLAGS -Wduplicated-cond -Wduplicated-branches -Wlogical-op)
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 at -O2 and above warns inside libstdc++'s char_traits about `"text" + std::string`,
      # where nothing overlaps: a known false positive of its -Wrestrict (GCC bug 105329).
      list(APPEND SC_WARNING_FLAGS -Wno-restrict)
    endif()
  endif()
  if(SC_WERROR)
    list(APPEND SC_WARNING_FLAGS -Werror)
  endif()
endif()

add_compile_options(${SC_WARNING_FLAGS})
