# Cross-compiling for 64-bit Windows from Debian with MinGW-w64 GCC (the posix thread model, which
# std::thread and std::mutex need). Libraries come from CMAKE_PREFIX_PATH (scripts/windows sets it
# to the folders it built the dependencies into); programs of the build machine are still found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CHAT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CHAT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CHAT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CHAT_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${CHAT_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CHAT_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${CHAT_MINGW_TRIPLET}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${CHAT_MINGW_TRIPLET}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${CHAT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefixes of our own dependency builds lie outside the root path: search them too.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

# Tests run through wine when a CMAKE_CROSSCOMPILING_EMULATOR is not given on the command line.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(CHAT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(CHAT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CHAT_WINE})
  endif()
endif()
