# The release zip of the Windows program: quadrix-VERSION-win64.zip in the
# build directory, with quadrix.exe, the licence and the notice of the
# libraries the static program carries, with how to relink them.
set(_quadrix_zip_dir ${PROJECT_BINARY_DIR}/zip/quadrix-${PROJECT_VERSION}-win64)
set(_quadrix_zip ${PROJECT_BINARY_DIR}/quadrix-${PROJECT_VERSION}-win64.zip)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE _quadrix_license_text)
string(REPLACE "\n" "\r\n" _quadrix_license_text "${_quadrix_license_text}")
file(WRITE ${_quadrix_zip_dir}/LICENSE.txt "${_quadrix_license_text}")

set(_quadrix_notice "quadrix ${PROJECT_VERSION} for 64-bit Windows

quadrix.exe is released under the MIT licence: see LICENSE.txt.

This program is linked statically. It carries GNU MPFR and GNU GMP (GNU
LGPL, version 3 or later; GMP alternatively GNU GPL, version 2 or later),
the mingw-w64 run-time (zlib-style and public-domain terms) and GCC's
run-time libraries, libstdc++ and libgcc (GNU GPL, version 3 or later, with
the GCC Runtime Library Exception), in the versions of the Debian source
packages it was built from. It uses the system's msvcrt.dll and
KERNEL32.dll and no other library.

The LGPL gives you the right to run quadrix with other versions of MPFR and
GMP. The whole source and build are in the quadrix source tree, so relink by
rebuilding: on a Debian machine, build the versions you want of GMP and MPFR
for x86_64-w64-mingw32 (static libraries and pkg-config files) under a
prefix, say /opt/mp-win64, then build quadrix.exe against them:

    cmake -S . -B build/relink -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \\
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \\
        -DQUADRIX_WINDOWS_PREFIX=/opt/mp-win64 -DQUADRIX_BUILD_TESTS=OFF
    cmake --build build/relink --target quadrix

scripts/test-windows shows the whole way, from Debian's source packages of
GMP and MPFR to the program; the link line (cmake --build build/relink -v)
shows which libmpfr.a and libgmp.a went in.

Run it in Windows Terminal or in the classic console (cmd.exe, PowerShell):
the screen is drawn in the console's own cells, 80 x 25 or the window's size.
With its standard input and output redirected, quadrix reads and writes
code page 437 bytes, each line ended by CR LF:

    echo 1998| quadrix.exe > out.txt
")
string(REPLACE "\n" "\r\n" _quadrix_notice "${_quadrix_notice}")
file(WRITE ${_quadrix_zip_dir}/NOTICE.txt "${_quadrix_notice}")

add_custom_command(
  OUTPUT ${_quadrix_zip}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quadrix> ${_quadrix_zip_dir}/quadrix.exe
  # The program without its debugging information.
  COMMAND ${CMAKE_STRIP} ${_quadrix_zip_dir}/quadrix.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_quadrix_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/zip
    ${CMAKE_COMMAND} -E tar cf ${_quadrix_zip} --format=zip
      quadrix-${PROJECT_VERSION}-win64/quadrix.exe
      quadrix-${PROJECT_VERSION}-win64/LICENSE.txt
      quadrix-${PROJECT_VERSION}-win64/NOTICE.txt
  DEPENDS quadrix ${_quadrix_zip_dir}/NOTICE.txt ${_quadrix_zip_dir}/LICENSE.txt
  VERBATIM)
add_custom_target(quadrix_zip DEPENDS ${_quadrix_zip})
