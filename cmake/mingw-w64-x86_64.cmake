# Cross-builds exitwatch.exe and the Windows test programs with Debian's mingw-w64 (the posix
# thread model, which std::thread and std::mutex need). Used by the `windows` preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(EXITWATCH_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${EXITWATCH_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${EXITWATCH_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${EXITWATCH_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${EXITWATCH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A booth machine has no mingw runtime DLLs: the C and C++ runtimes and winpthread go into
# every executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
