# The zip handed to a booth: exitwatch-<version>-win64.zip in the build directory, holding
# exitwatch.exe without its debugging information, the site.ini template and README.txt (both
# UTF-8 with a byte order mark and CRLF line ends, so that Notepad on any Windows shows them
# right). The debugging information stays beside the zip in exitwatch.exe.debug, which the
# packed exe names (.gnu_debuglink), for reading a crash report. Built with every build once
# exitwatch.exe exists; made with CMake and the cross binutils alone (no zip program needed).
if(TARGET exitwatch)
  set(EXITWATCH_PACKAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/package)
  set(EXITWATCH_ZIP ${CMAKE_BINARY_DIR}/exitwatch-${PROJECT_VERSION}-win64.zip)
  set(EXITWATCH_SYMBOLS ${CMAKE_BINARY_DIR}/exitwatch.exe.debug)
  set(EXITWATCH_VERSION ${PROJECT_VERSION})
  find_program(EXITWATCH_OBJCOPY ${EXITWATCH_MINGW_PREFIX}-objcopy REQUIRED)
  find_program(EXITWATCH_OBJDUMP ${EXITWATCH_MINGW_PREFIX}-objdump REQUIRED)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt ${EXITWATCH_PACKAGE_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/site.ini ${EXITWATCH_PACKAGE_DIR}/site.ini @ONLY NEWLINE_STYLE CRLF)
  # Head office runs it with psql once; carried as it is in the repository.
  configure_file(${PROJECT_SOURCE_DIR}/evaders/evader_list.sql ${EXITWATCH_PACKAGE_DIR}/evader_list.sql COPYONLY)
  add_custom_command(
    OUTPUT ${EXITWATCH_ZIP} ${EXITWATCH_SYMBOLS}
    # No zip of an exe that imports WinINet or IP Helper (check_imports.cmake says why).
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${EXITWATCH_OBJDUMP} -DEXE=$<TARGET_FILE:exitwatch>
            -P ${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake
    COMMAND ${EXITWATCH_OBJCOPY} --only-keep-debug $<TARGET_FILE:exitwatch> ${EXITWATCH_SYMBOLS}
    COMMAND ${EXITWATCH_OBJCOPY} --strip-all $<TARGET_FILE:exitwatch>
            ${EXITWATCH_PACKAGE_DIR}/exitwatch.exe
    # The link names the file only; a debugger looks for it beside the exe it reads.
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}
            ${EXITWATCH_OBJCOPY} --add-gnu-debuglink=exitwatch.exe.debug ${EXITWATCH_PACKAGE_DIR}/exitwatch.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${EXITWATCH_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${EXITWATCH_ZIP} --format=zip exitwatch.exe README.txt site.ini evader_list.sql
    WORKING_DIRECTORY ${EXITWATCH_PACKAGE_DIR}
    DEPENDS exitwatch ${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake ${EXITWATCH_PACKAGE_DIR}/README.txt ${EXITWATCH_PACKAGE_DIR}/site.ini
            ${EXITWATCH_PACKAGE_DIR}/evader_list.sql
    COMMENT "Packing exitwatch-${PROJECT_VERSION}-win64.zip"
    VERBATIM)
  add_custom_target(package_zip ALL DEPENDS ${EXITWATCH_ZIP})

  if(EXITWATCH_BUILD_TESTS)
    add_test(NAME wine.exitwatch_package
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_package.py ${EXITWATCH_ZIP}
                     $<TARGET_FILE:exitwatch> ${EXITWATCH_SYMBOLS})
    set_tests_properties(wine.exitwatch_package PROPERTIES LABELS "wine;unit"
      ENVIRONMENT "EXITWATCH_VERSION=${PROJECT_VERSION}")
    # The package step's import check refuses an exe that imports WinINet: the test program that
    # fills WinINet's cache imports it.
    if(TARGET exitwatch_win32_tests)
      add_test(NAME wine.exitwatch_package_refuses_imported_wininet
               COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${EXITWATCH_OBJDUMP} -DEXE=$<TARGET_FILE:exitwatch_win32_tests>
                       -P ${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake)
      set_tests_properties(wine.exitwatch_package_refuses_imported_wininet PROPERTIES LABELS "wine;unit"
        PASS_REGULAR_EXPRESSION "imports wininet\\.dll")
    endif()
  endif()
endif()
