# Third-party dependencies, all from Debian's packages.

# nlohmann-json: header only. The cross build must not see the host's /usr/include, so it gets
# a folder that holds nothing but the nlohmann headers.
set(ZARN_NLOHMANN_ROOT "/usr/include" CACHE PATH "Folder that contains nlohmann/json.hpp")
if(NOT EXISTS "${ZARN_NLOHMANN_ROOT}/nlohmann/json.hpp")
  message(FATAL_ERROR "nlohmann/json.hpp not found under ${ZARN_NLOHMANN_ROOT}: install nlohmann-json3-dev")
endif()
set(ZARN_NLOHMANN_INCLUDE "${CMAKE_BINARY_DIR}/third_party/nlohmann-include")
file(COPY "${ZARN_NLOHMANN_ROOT}/nlohmann" DESTINATION "${ZARN_NLOHMANN_INCLUDE}")
add_library(zarn_nlohmann_json INTERFACE)
target_include_directories(zarn_nlohmann_json SYSTEM INTERFACE "${ZARN_NLOHMANN_INCLUDE}")

# GoogleTest from the Debian source package, built inside each build so that the same tests
# run natively and under Wine.
if(ZARN_BUILD_TESTS)
  set(ZARN_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
  if(NOT EXISTS "${ZARN_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found at ${ZARN_GOOGLETEST_SOURCE}: install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${ZARN_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/third_party/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()

# Qt 6 Quick for the Quick Access window. Debian has no Qt for MinGW, so the cross build
# goes without it; on Windows with Qt installed the same files build the window.
set(ZARN_HAVE_QT OFF)
if(ZARN_BUILD_UI AND NOT (CMAKE_CROSSCOMPILING AND WIN32))
  find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick QuickControls2 Svg Test QuickTest)
  if(Qt6_FOUND)
    set(ZARN_HAVE_QT ON)
  else()
    message(STATUS "Qt 6 not found: the Quick Access window is left out of this build")
  endif()
endif()

if(ZARN_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
endif()
