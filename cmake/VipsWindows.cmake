# libvips for Windows, from the packages @img/sharp-libvips-win32-x64 (the DLL, its import library
# and glibconfig.h) and @img/sharp-libvips-dev (the headers and the sources of the C++ binding), both
# of one release, unpacked as SC_VIPS_ROOT/win/package and SC_VIPS_ROOT/dev/package
# (scripts/windows-stage.sh fetches them). Defines SC::vips, the target every user of libvips links,
# as pkg-config's vips-cpp does on other systems.
set(SC_VIPS_DEV ${SC_VIPS_ROOT}/dev/package)
set(SC_VIPS_WIN ${SC_VIPS_ROOT}/win/package)
foreach(required ${SC_VIPS_WIN}/lib/libvips-42.dll ${SC_VIPS_WIN}/lib/libvips.lib
        ${SC_VIPS_DEV}/include/vips/vips8 ${SC_VIPS_DEV}/cplusplus/VImage.cpp)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "SC_VIPS_ROOT=${SC_VIPS_ROOT} lacks ${required}")
  endif()
endforeach()

add_library(sc_vips_c SHARED IMPORTED)
set_target_properties(sc_vips_c PROPERTIES
  IMPORTED_LOCATION ${SC_VIPS_WIN}/lib/libvips-42.dll
  IMPORTED_IMPLIB ${SC_VIPS_WIN}/lib/libvips.lib
  INTERFACE_INCLUDE_DIRECTORIES
    "${SC_VIPS_DEV}/include;${SC_VIPS_DEV}/include/glib-2.0;${SC_VIPS_WIN}/lib/glib-2.0/include")

# The Windows package has no C++ binding (libvips-cpp): it is built here from its sources. VImage.cpp
# includes vips-operators.cpp itself, so only the V*.cpp files are compiled. Not the project's code:
# no warnings of its own.
file(GLOB SC_VIPS_CPP_SOURCES ${SC_VIPS_DEV}/cplusplus/V*.cpp)
add_library(sc_vips_cpp STATIC ${SC_VIPS_CPP_SOURCES})
target_link_libraries(sc_vips_cpp PUBLIC sc_vips_c)
target_compile_options(sc_vips_cpp PRIVATE -w)
add_library(SC::vips ALIAS sc_vips_cpp)

# The DLL beside the programs, where Windows (and wine) looks for it first.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
file(COPY ${SC_VIPS_WIN}/lib/libvips-42.dll DESTINATION ${CMAKE_BINARY_DIR}/bin)
