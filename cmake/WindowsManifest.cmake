# The application manifest (packaging/windows/square-counter.manifest) in every program built for
# Windows: the programs and the test programs alike, so that the tests run as the programs do.
# MSVC's linker takes the .manifest file itself; MinGW gets it as a resource compiled by windres.
# Note for MinGW toolchains that link a default manifest of their own (default-manifest.o, as MSYS2's
# do): two manifests of id 1 clash there; this build's Debian toolchain has none.
set(SC_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/square-counter.manifest)
if(NOT MSVC)
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/manifest.rc.in ${PROJECT_BINARY_DIR}/windows/manifest.rc @ONLY)
endif()

# Adds the manifest to every executable defined in `dir` and the folders below it.
function(sc_add_windows_manifests dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    if(MSVC)
      target_sources(${target} PRIVATE ${SC_WINDOWS_MANIFEST})
    else()
      target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/windows/manifest.rc)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    sc_add_windows_manifests(${subdir})
  endforeach()
endfunction()
