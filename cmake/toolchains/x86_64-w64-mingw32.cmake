# 64-bit Windows, cross-built with Debian's mingw-w64 compiler (its POSIX
# thread model, which C++ threads need) and run by Wine. The libraries come
# from QUADRIX_WINDOWS_PREFIX, where scripts/test-windows builds them; Wine
# runs with its own prefix, never the user's ~/.wine, also when the build
# itself runs a test program to list its cases.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(QUADRIX_WINDOWS_PREFIX "" CACHE PATH "The mingw builds of GMP, MPFR, GoogleTest and libvterm")
set(QUADRIX_WINE_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../build/windows-wine" CACHE PATH "Wine's prefix for the tests")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUADRIX_WINDOWS_PREFIX QUADRIX_WINE_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${QUADRIX_WINDOWS_PREFIX} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${QUADRIX_WINDOWS_PREFIX}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

# One program without arguments, as ctest and the test harness run it.
find_program(QUADRIX_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUADRIX_WINE wine64)
if(QUADRIX_WINE)
  get_filename_component(quadrix_wine_prefix "${QUADRIX_WINE_PREFIX}" ABSOLUTE)
  set(emulator ${CMAKE_BINARY_DIR}/wine-run)
  file(WRITE ${emulator} "#!/bin/sh
: \"\${WINEPREFIX:=${quadrix_wine_prefix}}\"
WINEDEBUG=-all
WINEDLLOVERRIDES=winedbg.exe=d
WINEARCH=win64
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH
exec '${QUADRIX_WINE}' \"$@\"
")
  file(CHMOD ${emulator} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
endif()
