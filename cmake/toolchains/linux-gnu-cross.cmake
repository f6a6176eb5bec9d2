# Shared by the cross toolchain files, which set QUADRIX_CROSS_ARCH (the GNU
# name of the CPU) first. The compilers are Debian's cross compilers, the
# libraries its multiarch -dev packages, or the same packages unpacked into
# QUADRIX_CROSS_ROOT when they will not install beside the host's
# (scripts/test-cross), and every target program is run by qemu-user, so the
# tests run as they would on that CPU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUADRIX_CROSS_ARCH})
set(triple ${QUADRIX_CROSS_ARCH}-linux-gnu)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

set(QUADRIX_CROSS_ROOT "" CACHE PATH "The target's libraries unpacked here, not installed by multiarch")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUADRIX_CROSS_ROOT)

find_program(QUADRIX_QEMU qemu-${QUADRIX_CROSS_ARCH} REQUIRED)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(QUADRIX_CROSS_ROOT)
  # Headers and libraries from the root, the C library from the cross
  # compiler's own; at run time the root's, loader included.
  set(root ${QUADRIX_CROSS_ROOT})
  set(CMAKE_FIND_ROOT_PATH ${root} /usr/${triple})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
  set(ENV{PKG_CONFIG_LIBDIR} ${root}/usr/lib/${triple}/pkgconfig:${root}/usr/share/pkgconfig)
  # Ahead of the host's /usr/include, which the cross compiler also searches.
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${root}/usr/include/${triple} -isystem ${root}/usr/include")
  set(CMAKE_C_FLAGS_INIT ${CMAKE_CXX_FLAGS_INIT})
  # The libraries the root's shared libraries need in turn.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${root}/lib/${triple}:${root}/usr/lib/${triple}")
  # One program without arguments, as the test harness execs it.
  get_filename_component(emulator_dir ${root} DIRECTORY)
  set(emulator ${emulator_dir}/qemu-${QUADRIX_CROSS_ARCH})
  file(WRITE ${emulator} "#!/bin/sh\nexec '${QUADRIX_QEMU}' -L '${root}' \"$@\"\n")
  file(CHMOD ${emulator} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
else()
  # Host tools from the host, headers and libraries of the target only.
  set(CMAKE_FIND_ROOT_PATH /usr/${triple})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUADRIX_QEMU})
endif()
