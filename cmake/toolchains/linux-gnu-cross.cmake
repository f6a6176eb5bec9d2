# Shared by the cross toolchain files, which set QUADRIX_CROSS_ARCH (the GNU
# name of the CPU) first. The compilers are Debian's cross compilers, the
# libraries its multiarch -dev packages, and every target program is run by
# qemu-user, so the tests run as they would on that CPU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUADRIX_CROSS_ARCH})
set(triple ${QUADRIX_CROSS_ARCH}-linux-gnu)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

find_program(QUADRIX_QEMU qemu-${QUADRIX_CROSS_ARCH} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUADRIX_QEMU})

# Host tools from the host, headers and libraries of the target only.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig)
