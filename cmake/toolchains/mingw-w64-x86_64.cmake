# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model, for std::thread):
#   apt-get install --no-install-recommends g++-mingw-w64-x86-64-posix
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake ...
# scripts/windows-stage.sh builds and tests this way, running the programs under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SC_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${SC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${SC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${SC_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${SC_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${SC_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers for the target come from the MinGW sysroot only (plus what the build adds on
# its own: the Windows libvips, a folder holding just nlohmann/json); programs from the host. The
# host's /usr/include must never reach the compiler: its C library headers break the compile.
set(CMAKE_FIND_ROOT_PATH /usr/${SC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config knows nothing of sysroots: left alone it hands the host's Linux libvips to this build.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${SC_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Static C and C++ runtimes: no MinGW DLLs to carry beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests start the programs through wine when it is there.
find_program(SC_WINE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
if(SC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SC_WINE})
endif()
