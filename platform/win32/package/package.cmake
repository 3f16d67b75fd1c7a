# The zip handed to a booth: exitwatch-<version>-win64.zip in the build directory, holding
# exitwatch.exe and README.txt (UTF-8 with a byte order mark and CRLF line ends, so that Notepad on
# any Windows shows it right). Built with every build once exitwatch.exe exists; made with CMake
# alone (no zip program needed).
if(TARGET exitwatch)
  set(EXITWATCH_PACKAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/package)
  set(EXITWATCH_ZIP ${CMAKE_BINARY_DIR}/exitwatch-${PROJECT_VERSION}-win64.zip)
  set(EXITWATCH_VERSION ${PROJECT_VERSION})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt ${EXITWATCH_PACKAGE_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  add_custom_command(
    OUTPUT ${EXITWATCH_ZIP}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:exitwatch> ${EXITWATCH_PACKAGE_DIR}/exitwatch.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${EXITWATCH_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${EXITWATCH_ZIP} --format=zip exitwatch.exe README.txt
    WORKING_DIRECTORY ${EXITWATCH_PACKAGE_DIR}
    DEPENDS exitwatch ${EXITWATCH_PACKAGE_DIR}/README.txt
    COMMENT "Packing exitwatch-${PROJECT_VERSION}-win64.zip"
    VERBATIM)
  add_custom_target(package_zip ALL DEPENDS ${EXITWATCH_ZIP})

  if(EXITWATCH_BUILD_TESTS)
    add_test(NAME wine.exitwatch_package
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_package.py ${EXITWATCH_ZIP} $<TARGET_FILE:exitwatch>)
    set_tests_properties(wine.exitwatch_package PROPERTIES LABELS "wine;unit"
      ENVIRONMENT "EXITWATCH_VERSION=${PROJECT_VERSION}")
  endif()
endif()
