# exitwatch.exe's resources (exitwatch.rc: icon, version information, manifest) and their checks.
# Included by platform/win32/CMakeLists.txt after the exitwatch target; the checks run against a
# stand-in program with the same resources, and against exitwatch.exe once it exists.
enable_language(RC)

set(EXITWATCH_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(EXITWATCH_RC ${EXITWATCH_RESOURCES_DIR}/exitwatch.rc)
# windres reads the version from these definitions and follows no file the .rc names: the icon,
# the manifest and the self-check's page are dependencies given by hand.
set_source_files_properties(${EXITWATCH_RC} PROPERTIES
  COMPILE_DEFINITIONS "EXITWATCH_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};EXITWATCH_VERSION_MINOR=${PROJECT_VERSION_MINOR}"
  OBJECT_DEPENDS "${EXITWATCH_RESOURCES_DIR}/exitwatch.ico;${EXITWATCH_RESOURCES_DIR}/exitwatch.exe.manifest;${EXITWATCH_RESOURCES_DIR}/self_check.html")

if(EXITWATCH_BUILD_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  # The stand-in: the same resources in a small program that reports what Windows (or Wine) made
  # of them.
  add_executable(exitwatch_resources_probe ${EXITWATCH_RESOURCES_DIR}/resources_probe.cpp ${EXITWATCH_RC})
  target_compile_options(exitwatch_resources_probe PRIVATE ${EXITWATCH_WARNINGS})
  target_compile_definitions(exitwatch_resources_probe PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                             _WIN32_WINNT=0x0601)
  target_link_libraries(exitwatch_resources_probe PRIVATE version)

  set(RESOURCE_PROGRAMS $<TARGET_FILE:exitwatch_resources_probe>)
  if(TARGET exitwatch)
    list(APPEND RESOURCE_PROGRAMS $<TARGET_FILE:exitwatch>)
  endif()
  # Read from the files alone: the icon is the one make_icon.py draws, and each program carries
  # it, the manifest and the version information.
  add_test(NAME wine.exitwatch_resources
           COMMAND Python3::Interpreter ${EXITWATCH_RESOURCES_DIR}/check_resources.py ${RESOURCE_PROGRAMS})
  add_test(NAME wine.exitwatch_icon
           COMMAND Python3::Interpreter ${EXITWATCH_RESOURCES_DIR}/make_icon.py --check ${EXITWATCH_RESOURCES_DIR}/exitwatch.ico)
  # What the loader made of them, under Wine.
  add_test(NAME wine.exitwatch_resources_probe
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine/run.sh $<TARGET_FILE:exitwatch_resources_probe>)
  set_tests_properties(wine.exitwatch_resources wine.exitwatch_icon PROPERTIES LABELS "wine;unit"
    ENVIRONMENT "EXITWATCH_VERSION=${PROJECT_VERSION}")
  set_tests_properties(wine.exitwatch_resources_probe PROPERTIES LABELS "wine;unit" TIMEOUT 300
    ENVIRONMENT "EXITWATCH_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
endif()
