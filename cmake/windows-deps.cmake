# The libraries that the Windows build links statically (expat, libzip with zlib, PROJ with
# SQLite, libdeflate, libzstd, libpng), cross-built from Debian's sources by
# scripts/build-windows-deps into TOLVEN_WINDOWS_DEPS. Defines the imported targets
# tolven_windows_expat, tolven_windows_zip, tolven_windows_proj, tolven_windows_deflate,
# tolven_windows_zstd, tolven_windows_zlib and tolven_windows_png, each with the libraries behind
# it, when that folder has been built; the build then has FGD DEM input, the georeferenced and
# raster outputs and the preview. Without it they are left out.
set(TOLVEN_WINDOWS_DEPS "${PROJECT_SOURCE_DIR}/build/windows-deps" CACHE PATH
  "The static libraries for Windows made by scripts/build-windows-deps")
if(NOT EXISTS "${TOLVEN_WINDOWS_DEPS}/stamp")
  message(STATUS "${TOLVEN_WINDOWS_DEPS} not built (scripts/build-windows-deps): FGD DEM input "
                 "and the georeferenced outputs are left out")
  return()
endif()
# Reconfigure when the libraries are rebuilt.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TOLVEN_WINDOWS_DEPS}/stamp")

# zlib: Debian's libz-mingw-w64-dev, its static library (not the import library of its DLL).
find_library(TOLVEN_WINDOWS_ZLIB NAMES libz.a REQUIRED)

function(tolven_windows_library target)
  cmake_parse_arguments(L "" "" "LIBRARIES;DEFINITIONS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TOLVEN_WINDOWS_DEPS}/include"
    INTERFACE_COMPILE_DEFINITIONS "${L_DEFINITIONS}"
    INTERFACE_LINK_LIBRARIES "${L_LIBRARIES}")
endfunction()

tolven_windows_library(tolven_windows_expat DEFINITIONS XML_STATIC
  LIBRARIES ${TOLVEN_WINDOWS_DEPS}/lib/libexpat.a)
# libzip decrypts AES entries with Windows' own cryptography (bcrypt, advapi32).
tolven_windows_library(tolven_windows_zip DEFINITIONS ZIP_STATIC
  LIBRARIES ${TOLVEN_WINDOWS_DEPS}/lib/libzip.a ${TOLVEN_WINDOWS_ZLIB} bcrypt advapi32)
tolven_windows_library(tolven_windows_proj
  LIBRARIES ${TOLVEN_WINDOWS_DEPS}/lib/libproj.a ${TOLVEN_WINDOWS_DEPS}/lib/libsqlite3.a)
tolven_windows_library(tolven_windows_deflate LIBRARIES ${TOLVEN_WINDOWS_DEPS}/lib/libdeflate.a)
tolven_windows_library(tolven_windows_zstd LIBRARIES ${TOLVEN_WINDOWS_DEPS}/lib/libzstd.a)
add_library(tolven_windows_zlib INTERFACE IMPORTED GLOBAL)
set_target_properties(tolven_windows_zlib PROPERTIES INTERFACE_LINK_LIBRARIES ${TOLVEN_WINDOWS_ZLIB})
tolven_windows_library(tolven_windows_png
  LIBRARIES ${TOLVEN_WINDOWS_DEPS}/lib/libpng16.a ${TOLVEN_WINDOWS_ZLIB})
# PROJ's database, which ships beside the programs.
set(TOLVEN_WINDOWS_PROJ_DB "${TOLVEN_WINDOWS_DEPS}/share/proj/proj.db")
