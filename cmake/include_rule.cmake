# What each folder of src/ may include, checked on every file of it:
#   cmake -DSOURCE_DIR=<src> -P include_rule.cmake
# A header in angle brackets with no '.' or '/' in its name is the C++
# standard library's, which every folder may use; any other is a system's or
# a library's. A quoted include names its folder first.

cmake_minimum_required(VERSION 3.25)

# Per folder: the folders it may include, then the other headers in angle
# brackets it may include ("*": any).
#   platform/  the interface to the machine and the types it names
set(rule_platform platform)
#   terminal/  the terminal protocol: bytes to keys, cells to bytes
set(rule_terminal platform terminal)
#   cpu/       the numeric mode, one file per processor, and the fault core
set(rule_cpu platform cpu)
#   memory/    the tests' machine
set(rule_memory platform memory)
#   posix/, windows/, browser/: the machines, twins (browser/ reaches its
#   system through the page's glue in web/, with no system header)
set(rule_posix platform terminal cpu posix "<*>")
set(rule_windows platform terminal cpu windows "<*>")
set(rule_browser platform terminal cpu browser)
#   console/, seasons/, app/, runtime/: the program, upwards
set(rule_console platform console)
set(rule_seasons platform console seasons <gmp.h> <mpfr.h>)
set(rule_app platform console seasons app)
set(rule_runtime platform console seasons app runtime)
# A realisation's main.cpp is the top of the program: it hands its machine
# to the run-time frame.
set(rule_main runtime)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "include_rule: no folder ${SOURCE_DIR}")
endif()

set(broken "")
file(GLOB folders RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  if(NOT DEFINED rule_${folder})
    list(APPEND broken "${folder}/: a folder without a rule")
    continue()
  endif()
  set(allowed ${rule_${folder}})
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*")
  foreach(file IN LISTS files)
    set(allowed ${rule_${folder}})
    if(file MATCHES "^(posix|windows|browser)/main\\.cpp$")
      list(APPEND allowed ${rule_main})
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "[./]" AND NOT "<*>" IN_LIST allowed AND NOT "<${header}>" IN_LIST allowed)
          list(APPEND broken "${file}: <${header}>")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "/.*" "" first "${header}")
        if(NOT first IN_LIST allowed)
          list(APPEND broken "${file}: \"${header}\"")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "includes that break the folders' rule:\n  ${text}")
endif()
message(STATUS "include rule: kept")
