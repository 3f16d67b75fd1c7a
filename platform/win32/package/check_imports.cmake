# Refuses an exe that imports a library the program loads from the system folder itself
# (WinINet, IP Helper): imported, it would be looked for in the program's own folder first.
#   cmake -DOBJDUMP=<mingw objdump> -DEXE=<exe> -P check_imports.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p could not read ${EXE}")
endif()
string(TOLOWER "${dump}" dump)
string(REGEX MATCHALL "dll name: [^\n]+" imports "${dump}")
if(NOT "dll name: kernel32.dll" IN_LIST imports)
  message(FATAL_ERROR "${EXE}: no import of kernel32.dll found in ${OBJDUMP}'s listing; the check cannot read it")
endif()
set(refused)
foreach(library wininet.dll iphlpapi.dll)
  if("dll name: ${library}" IN_LIST imports)
    list(APPEND refused ${library})
  endif()
endforeach()
if(refused)
  list(JOIN refused " and " refused)
  message(FATAL_ERROR "refused: the exe imports ${refused}, which the program must load from the system "
                      "folder at run time (win_system_libraries.h), not import: ${EXE}")
endif()
