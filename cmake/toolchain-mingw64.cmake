# Cross-builds TOLVEN for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread needs). The programs link libgcc and libstdc++ statically, so they import only DLLs
# that every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVEN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVEN_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TOLVEN_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOLVEN_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only among the MinGW libraries (it would hand over Linux's PROJ otherwise).
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Sources are UTF-8; the program's literals are cp932 bytes, the system's ANSI code page.
# //TRANSLIT: libstdc++'s <chrono> holds a "\u00b5s" literal that cp932 cannot hold, and without it
# every file that includes <chrono> fails to compile.
set(CMAKE_CXX_FLAGS_INIT "-finput-charset=UTF-8 -fexec-charset=CP932//TRANSLIT")
# No link time in the PE header: the same sources link to the same program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static -Wl,--no-insert-timestamp")

# CTest runs the Windows programs under Wine.
find_program(TOLVEN_WINE wine)
if(TOLVEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVEN_WINE})
endif()
