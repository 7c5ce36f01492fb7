# Writes OUT (a header naming the source revision the program was built
# from) when its text changes, so that only what includes it is rebuilt.
#   cmake -DSRC=<source dir> -DOUT=<header> -P build_info.cmake
execute_process(COMMAND git -C "${SRC}" describe --always --dirty --abbrev=10
                OUTPUT_VARIABLE revision ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND git -C "${SRC}" log -1 --format=%cs
                OUTPUT_VARIABLE date ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT revision)
  set(revision "unknown")
endif()
if(NOT date)
  set(date "unknown")
endif()
set(text "// Generated at build time; do not edit.\n#pragma once\n#define MOVANTA_BUILD_REVISION \"${revision}\"\n#define MOVANTA_BUILD_DATE \"${date}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
