# A private PulseAudio server per test group, as a ctest fixture.
#
# vtx_pulse_fixture(<group>) adds the fixture pulse_<group>: a setup test that starts the server (a null sink and a
# 1 kHz sine source as defaults, on the group's own socket) and a cleanup test that stops it. It sets
# VTX_PULSE_ENV_<group> in the caller's scope: the environment that points a test at that server and at nothing
# of the machine's own. Tests of one group share the server and take turns (RESOURCE_LOCK); groups run side by side.
# vtx_pulse_test(<target> <group>) discovers a gtest executable's tests into the group.
set(VTX_PULSE_SUPPORT ${CMAKE_CURRENT_LIST_DIR})

function(vtx_pulse_fixture group)
  # Unix socket paths are short; the folder is named after the build folder and the group, so builds and groups
  # never share one.
  string(MD5 hash "${CMAKE_CURRENT_BINARY_DIR}/${group}")
  string(SUBSTRING "${hash}" 0 12 hash)
  set(dir /tmp/vtx-pulse-${hash})
  add_test(NAME pulse_${group}_start COMMAND sh ${VTX_PULSE_SUPPORT}/start.sh ${dir})
  add_test(NAME pulse_${group}_stop COMMAND sh ${VTX_PULSE_SUPPORT}/stop.sh ${dir})
  set_tests_properties(pulse_${group}_start PROPERTIES FIXTURES_SETUP pulse_${group} RESOURCE_LOCK pulse_${group})
  set_tests_properties(pulse_${group}_stop PROPERTIES FIXTURES_CLEANUP pulse_${group} RESOURCE_LOCK pulse_${group})
  set(VTX_PULSE_ENV_${group}
      "PULSE_SERVER=unix:${dir}/socket;HOME=${dir}/home;XDG_RUNTIME_DIR=${dir}/run;XDG_CONFIG_HOME=${dir}/home/.config;PULSE_CLIENTCONFIG=${dir}/client.conf;VTX_PULSE_DIR=${dir};VTX_PULSE_SUPPORT=${VTX_PULSE_SUPPORT};QT_QPA_PLATFORM=offscreen"
      PARENT_SCOPE)
endfunction()

function(vtx_pulse_test target group)
  vtx_pulse_fixture(${group})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30
    PROPERTIES FIXTURES_REQUIRED pulse_${group} RESOURCE_LOCK pulse_${group} ENVIRONMENT "${VTX_PULSE_ENV_${group}}"
               TIMEOUT 120)
endfunction()

# What the tests and benchmarks that listen to the server share: the sink monitor recorder, tone measurements and
# a window that collects the device's notifications.
if(NOT TARGET vtx_test_pulse)
  add_library(vtx_test_pulse STATIC ${VTX_PULSE_SUPPORT}/Monitor.cpp ${VTX_PULSE_SUPPORT}/Inbox.cpp)
  target_link_libraries(vtx_test_pulse PUBLIC vtx_win Threads::Threads)
endif()
