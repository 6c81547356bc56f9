# Cross build for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so that each .exe runs alone, without the compiler's DLLs.
# ctest runs them under Wine (Debian's wine64), in a Wine prefix of the build directory.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DOCSPLITTER_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model gives std::thread and std::mutex, which the win32 model lacks.
set(CMAKE_C_COMPILER ${DOCSPLITTER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DOCSPLITTER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DOCSPLITTER_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DOCSPLITTER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
