# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads:
# std::thread and std::mutex need them). The programs are linked statically,
# so they run on Windows, or under Wine, without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARV_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TARV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test discovery and ctest run the programs through Wine where it is found.
find_program(TARV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TARV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARV_WINE})
endif()
