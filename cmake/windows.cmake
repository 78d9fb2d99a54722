# The Windows build (cross-compiled with mingw-w64, see
# mingw-w64-x86_64.cmake): quakepal.exe, and unit tests that run under Wine.

# The system's console and file services are reached by their wide names.
target_compile_definitions(quakepal_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# CommandLineToArgvW: the arguments as the system keeps them.
target_link_libraries(quakepal_core PUBLIC shell32)
# This compiler sees values in std::optional as maybe uninitialized where
# the native one of the same version does not: shown, but not fatal.
target_compile_options(quakepal_core PUBLIC -Wno-error=maybe-uninitialized)
# The resources: the manifest (the program is made for Windows 10 and later,
# whose console draws virtual-terminal output), the icon and the version.
set(QP_WINDOWS_DIR ${CMAKE_SOURCE_DIR}/src/platform/windows)
configure_file(${QP_WINDOWS_DIR}/quakepal.rc.in ${CMAKE_BINARY_DIR}/quakepal.rc @ONLY)
target_sources(quakepal PRIVATE ${CMAKE_BINARY_DIR}/quakepal.rc)

# GoogleTest from its sources (Debian ships no mingw build of it).
set(QP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QP_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Of the unit tests and their helpers, those that reach nothing of POSIX:
# no POSIX header, nothing of src/platform/posix/, no test helper that does.
# (A header MinGW also has, such as <unistd.h>, counts: what its functions
# do there is not what the test expects of them.)
set(QP_POSIX_INCLUDE
    "#include [<\"](unistd|fcntl|dirent|ftw|termios|spawn|dlfcn|pty|signal|csignal|sys/[a-z]+)\\.?h?[>\"]|#include \"platform/posix/")
function(qp_reaches_posix source posix_helpers result)
  file(STRINGS ${source} includes REGEX "^#include ")
  set(reaches OFF)
  foreach(line ${includes})
    if(line MATCHES "${QP_POSIX_INCLUDE}")
      set(reaches ON)
    endif()
    foreach(helper ${posix_helpers})
      if(line MATCHES "#include \"support/${helper}\"")
        set(reaches ON)
      endif()
    endforeach()
  endforeach()
  set(${result} ${reaches} PARENT_SCOPE)
endfunction()
# The helpers that reach POSIX, themselves or through another helper.
file(GLOB QP_SUPPORT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*)
set(QP_POSIX_HELPERS)
set(QP_HELPERS_CHANGED ON)
while(QP_HELPERS_CHANGED)
  set(QP_HELPERS_CHANGED OFF)
  foreach(file ${QP_SUPPORT_FILES})
    get_filename_component(name ${file} NAME_WE)
    if(NOT "${name}.h" IN_LIST QP_POSIX_HELPERS)
      qp_reaches_posix(${file} "${QP_POSIX_HELPERS}" reaches)
      if(reaches)
        list(APPEND QP_POSIX_HELPERS ${name}.h)
        set(QP_HELPERS_CHANGED ON)
      endif()
    endif()
  endforeach()
endwhile()
set(QP_WINDOWS_TESTS)
foreach(test ${QP_UNIT_TESTS})
  qp_reaches_posix(${test} "${QP_POSIX_HELPERS}" reaches)
  if(NOT reaches)
    list(APPEND QP_WINDOWS_TESTS ${test})
  endif()
endforeach()
# (console_check.cpp is a program of its own, below.)
file(GLOB QP_WINDOWS_ONLY_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*_test.cpp)
# (vt_console_test.cpp needs a console of its own, below.)
list(FILTER QP_WINDOWS_ONLY_TESTS EXCLUDE REGEX "/vt_console_test\\.cpp$")
list(APPEND QP_WINDOWS_TESTS ${QP_WINDOWS_ONLY_TESTS})
set(QP_WINDOWS_SUPPORT_SOURCES)
foreach(helper ${QP_TEST_SUPPORT})
  get_filename_component(name ${helper} NAME_WE)
  if(NOT "${name}.h" IN_LIST QP_POSIX_HELPERS)
    list(APPEND QP_WINDOWS_SUPPORT_SOURCES ${helper})
  endif()
endforeach()

add_executable(unit_tests ${QP_WINDOWS_TESTS} ${QP_WINDOWS_SUPPORT_SOURCES})
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(unit_tests PRIVATE quakepal_core gtest gtest_main)
# The tests run under Wine, whose drive Z: is the root of the build machine.
target_compile_definitions(unit_tests PRIVATE
  QP_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}" QP_BINARY_DIR="Z:${CMAKE_BINARY_DIR}")

# Under Wine: a prefix of the build's own, made once before the tests (its
# first start takes a while), and no display.
set(QP_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(QP_WINE_ENV WINEPREFIX=${QP_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
    DISPLAY= WAYLAND_DISPLAY=)
add_test(NAME wine_prefix
  COMMAND ${CMAKE_COMMAND} -E env ${QP_WINE_ENV}
          bash ${CMAKE_SOURCE_DIR}/tests/windows/wine_prefix.sh)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)

add_test(NAME unit_tests_wine
  COMMAND ${CMAKE_COMMAND} -E env ${QP_WINE_ENV}
          wine $<TARGET_FILE:unit_tests> --gtest_brief=1)
set_tests_properties(unit_tests_wine PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)

add_test(NAME exe_stands_alone
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/standalone.sh $<TARGET_FILE:quakepal>)
add_test(NAME exe_resources
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/resources.sh $<TARGET_FILE:quakepal>
          ${QP_WINDOWS_DIR}/quakepal.ico ${PROJECT_VERSION})

# Runs quakepal.exe in the same console and tells how it left it.
add_executable(console_check ${CMAKE_SOURCE_DIR}/tests/windows/console_check.cpp)
target_link_options(console_check PRIVATE -municode)

add_test(NAME e2e_wine
  COMMAND ${CMAKE_COMMAND} -E env ${QP_WINE_ENV} QP_EXE=$<TARGET_FILE:quakepal>
          QP_CONSOLE_CHECK=$<TARGET_FILE:console_check>
          bash ${CMAKE_SOURCE_DIR}/tests/windows/e2e.sh)
set_tests_properties(e2e_wine PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)

# The frames as Windows 10 and later draw them, caught on their way to the
# console (Wine would scramble them). Wine gives a program a console only
# in a terminal: these run in a pseudo-terminal of their own.
add_executable(vt_console_tests ${CMAKE_SOURCE_DIR}/tests/windows/vt_console_test.cpp)
target_include_directories(vt_console_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vt_console_tests PRIVATE quakepal_core gtest gtest_main)
add_test(NAME vt_console_wine
  COMMAND ${CMAKE_COMMAND} -E env ${QP_WINE_ENV} TERM=xterm
          script -qec "stty cols 80 rows 25; wine '$<TARGET_FILE:vt_console_tests>' --gtest_brief=1"
          /dev/null)
set_tests_properties(vt_console_wine PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)

# Every test of this build is one of the Windows build's (ctest -L windows).
get_property(QP_WINDOWS_BUILD_TESTS DIRECTORY PROPERTY TESTS)
set_tests_properties(${QP_WINDOWS_BUILD_TESTS} PROPERTIES LABELS windows)
