# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads
# model, for std::thread and friends). Everything is linked statically:
# quakepal.exe needs no DLL beside it, only the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QP_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QP_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QP_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes winpthread's archive too, not just libgcc and libstdc++.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
