# Dependencies of the Windows cross build. Debian ships no mingw builds of
# them: CLI11 is header-only and is taken from the host's headers (copied on
# their own, so the host's /usr/include never reaches the Windows compiler);
# GoogleTest is built from Debian's source package.
if(NOT TARGET CLI11::CLI11)
  set(_cli11_headers ${CMAKE_BINARY_DIR}/cross-include)
  if(NOT EXISTS /usr/include/CLI/CLI.hpp)
    message(FATAL_ERROR "CLI11 headers not found: install libcli11-dev")
  endif()
  file(COPY /usr/include/CLI DESTINATION ${_cli11_headers})
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_cli11_headers}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_cli11_headers})
endif()

if(KEYMILL_TESTS AND NOT TARGET GTest::gtest)
  set(KEYMILL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${KEYMILL_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found: install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KEYMILL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Newer GoogleTest sources name their targets GTest::… themselves.
  foreach(_gtest_target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_gtest_target})
      add_library(GTest::${_gtest_target} ALIAS ${_gtest_target})
    endif()
  endforeach()
endif()
