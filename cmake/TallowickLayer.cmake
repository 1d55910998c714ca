# tallowick_layer(NAME SOURCES... [DEPENDS layer...])
# One static library per layer, named tallowick_<NAME>, with src/ as its include root
# so headers are included as "<layer>/<File>.h".
function(tallowick_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(tallowick_${name} STATIC ${ARG_SOURCES})
    target_include_directories(tallowick_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tallowick_${name} PUBLIC tallowick_warnings ${ARG_LIBS})
    foreach(dep IN LISTS ARG_DEPENDS)
      target_link_libraries(tallowick_${name} PUBLIC tallowick_${dep})
    endforeach()
  else()
    # A layer that has no code yet still has its target, so the shape is visible.
    add_library(tallowick_${name} INTERFACE)
    foreach(dep IN LISTS ARG_DEPENDS)
      target_link_libraries(tallowick_${name} INTERFACE tallowick_${dep})
    endforeach()
  endif()
endfunction()

# tallowick_test(NAME SOURCES... DEPENDS layer... [REAL_PEER pattern...] [SLOW pattern...])
# Every test gets one CTest label, so `ctest -L unit` is a quick run that
# needs nothing outside the suite:
#   real-peer  talks to a real outside program: the FTP server or proxy,
#              Info-ZIP zip, a mount of its own
#   slow       takes seconds: sweeps, timeouts run out, the kill test
#   unit       everything else
# The patterns are GoogleTest filters (Suite.Test, * and ?); a test that
# matches both lists is real-peer. The executable is listed once per label,
# each time with the filter that picks that label's tests.
function(tallowick_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;REAL_PEER;SLOW" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(${name} PRIVATE tallowick_${dep})
  endforeach()

  list(JOIN ARG_REAL_PEER ":" peer)
  list(JOIN ARG_SLOW ":" slow)
  set(not_unit ${ARG_REAL_PEER} ${ARG_SLOW})
  list(JOIN not_unit ":" not_unit)
  if(peer)
    _tallowick_discover(${name} real-peer "${peer}" "")
  endif()
  if(slow)
    _tallowick_discover(${name} slow "${slow}" "${peer}")
  endif()
  _tallowick_discover(${name} unit "*" "${not_unit}")
endfunction()

# The tests of target that match `take` and not `leave`, under one label.
function(_tallowick_discover target label take leave)
  set(filter "${take}")
  if(leave)
    string(APPEND filter "-${leave}")
  endif()
  gtest_discover_tests(${target} TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${label})
endfunction()
