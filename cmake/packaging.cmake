# Installation and the Debian package.
#
# cmake --install puts in place the program (src/CMakeLists.txt), its manual
# page and, under share/doc/quadrix, the copyright file and the changelog.
# scripts/package builds the Debian package from the same rules with CPack.
# project(VERSION) is the one version: the package, the changelog and the
# manual page's header all take it from there.

include(GNUInstallDirs)

# Who answers for the package. The default is a placeholder at a reserved
# domain: whoever publishes a package sets a real address here.
set(QUADRIX_MAINTAINER "quadrix developers <quadrix@example.org>"
  CACHE STRING "Maintainer of the Debian package, as Name <address>")

# The release's date: SOURCE_DATE_EPOCH when it is set, else the time of the
# last commit, else now. A build of the same tree gives the same files.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE _quadrix_commit_time
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(_quadrix_commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${_quadrix_commit_time})
    endif()
  endif()
endif()
string(TIMESTAMP QUADRIX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUADRIX_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_quadrix_doc ${PROJECT_BINARY_DIR}/doc)

# Writes a generated document, leaving it untouched when its text has not
# changed, so that reconfiguring does not make it new.
function(quadrix_write_doc name text)
  file(WRITE ${_quadrix_doc}/${name}.new "${text}")
  file(COPY_FILE ${_quadrix_doc}/${name}.new ${_quadrix_doc}/${name}
    ONLY_IF_DIFFERENT)
  file(REMOVE ${_quadrix_doc}/${name}.new)
endfunction()

# The manual page, with the version and the date in its header.
configure_file(${PROJECT_SOURCE_DIR}/docs/quadrix.1.in
  ${_quadrix_doc}/quadrix.1 @ONLY)

# A native package's changelog: one entry, for this version.
quadrix_write_doc(changelog
"${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${QUADRIX_MAINTAINER}  ${QUADRIX_RELEASE_TIME}
")

# The copyright file in the machine-readable format, its licence text taken
# from LICENSE: the copyright line, then the body with each line indented
# and each blank line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _quadrix_license)
if(NOT _quadrix_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(_quadrix_holders "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" _quadrix_license_body "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " _quadrix_license_body "${_quadrix_license_body}")
# A static program carries the libraries it was linked with, and with them
# their licences' terms: the LGPL ones ask that the user can relink.
set(_quadrix_embedded "")
if(QUADRIX_STATIC)
  set(_quadrix_embedded "Comment: This build of the program is linked statically. It carries
 GNU MPFR and GNU GMP (GNU LGPL, version 3 or later; GMP alternatively
 GNU GPL, version 2 or later), the GNU C Library (GNU LGPL, version 2.1 or
 later) and GCC's run-time libraries (GNU GPL, version 3 or later, with the
 GCC Runtime Library Exception), in the versions installed where it was
 built. To run it with other versions of MPFR and GMP, rebuild it from its
 source against them, as the section Licence of its README describes.
")
endif()

quadrix_write_doc(copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${QUADRIX_MAINTAINER}
Source: the quadrix source tree, from which this package is built
${_quadrix_embedded}
Files: *
Copyright: ${_quadrix_holders}
License: Expat
Comment: The MIT licence; Expat is this format's name for its text.

License: Expat
 ${_quadrix_license_body}
")

# The manual page and the changelog are installed compressed, as Debian
# wants them: gzip -9n, without a name or a time stamp in the header.
find_program(QUADRIX_GZIP gzip REQUIRED)
set(_quadrix_gzipped)
foreach(_quadrix_file quadrix.1 changelog)
  add_custom_command(
    OUTPUT ${_quadrix_doc}/gz/${_quadrix_file}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${_quadrix_doc}/${_quadrix_file}
      ${_quadrix_doc}/gz/${_quadrix_file}
    COMMAND ${QUADRIX_GZIP} -9nf ${_quadrix_doc}/gz/${_quadrix_file}
    DEPENDS ${_quadrix_doc}/${_quadrix_file}
    VERBATIM)
  list(APPEND _quadrix_gzipped ${_quadrix_doc}/gz/${_quadrix_file}.gz)
endforeach()
add_custom_target(quadrix_docs ALL DEPENDS ${_quadrix_gzipped})

# Directories made by the installation are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

install(FILES ${_quadrix_doc}/gz/quadrix.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_quadrix_doc}/copyright ${_quadrix_doc}/gz/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(QUADRIX_STATIC)
  # The notice of the libraries a static program carries, with their
  # versions: scripts/release writes it from the link map, after the link.
  install(FILES ${PROJECT_BINARY_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME})
endif()

# The Debian package. Its run-time dependencies are found by
# dpkg-shlibdeps, from dpkg-dev, which scripts/package installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "quadrix developers")
set(CPACK_PACKAGE_CONTACT "${QUADRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUADRIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "when the four seasons of a year begin")
set(CPACK_PACKAGE_DESCRIPTION
  "quadrix asks for a year between 1000 and 3000 and prints, in French, the
date and time at which each of the four seasons begins that year: the March
equinox, the June solstice, the September equinox and the December solstice.
It follows a classic pocket-calculator method in 80-bit extended arithmetic.
Times are in Terrestrial Time (TT); dates are Julian before 15 October 1582.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUADRIX_STATIC)
  # A static program needs no library of the machine it runs on: a package
  # of it installs on that CPU whatever the libraries there.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
if(CMAKE_CROSSCOMPILING)
  set(_quadrix_debian_arch_aarch64 arm64)
  set(_quadrix_debian_arch_s390x s390x)
  set(_quadrix_debian_arch_x86_64 amd64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_quadrix_debian_arch_${CMAKE_SYSTEM_PROCESSOR}})
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries the program, not its debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
