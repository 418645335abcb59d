# A private PulseAudio server per test group, as a ctest fixture.
#
# vtx_pulse_fixture(<group>) adds the fixture pulse_<group>: a setup test that starts the server (a null sink and a
# 1 kHz sine source as defaults, on the group's own socket) and a cleanup test that stops it. It sets
# VTX_PULSE_ENV_<group> in the caller's scope: the environment that points a test at that server and at nothing
# of the machine's own. Tests of one group share the server and take turns (RESOURCE_LOCK); groups run side by side.
# vtx_pulse_test(<target> <group>) discovers a gtest executable's tests into the group.
# vtx_pipewire_fixture(<group>) is the same with PipeWire, WirePlumber and pipewire-pulse as the server, and
# vtx_pipewire_variant(<target> <group> <test>...) runs the named tests of an executable against it, each in a
# process of its own as ctest runs the discovered ones, named PipeWire.<test>: the audio acceptance runs on both
# servers, the rest of the suite on PulseAudio only.
set(VTX_PULSE_SUPPORT ${CMAKE_CURRENT_LIST_DIR})

# ctest's time limit of a test in seconds, given to the test as VTX_TEST_TIMEOUT too: the end-to-end rig's watchdog
# fails a test some seconds before it, saying what it waited for, where ctest would kill it without a word.
set(VTX_TEST_TIMEOUT 120)

# A token of this build folder: every name the tests make directly under /tmp carries it (vtx-TOKEN-...), so that
# the check after a test run (tools/run-tests.sh) tells this build's leftovers from those of other builds.
string(MD5 VTX_BUILD_TOKEN "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${VTX_BUILD_TOKEN}" 0 10 VTX_BUILD_TOKEN)

function(vtx_pipewire_fixture group)
  vtx_pulse_fixture(${group} pipewire)
  set(VTX_PULSE_ENV_${group} "${VTX_PULSE_ENV_${group}}" PARENT_SCOPE)
endfunction()

function(vtx_pipewire_variant target group)
  vtx_pipewire_fixture(${group})
  # A filter that names no test (one renamed since) would pass having run nothing: that fails instead.
  foreach(test ${ARGN})
    add_test(NAME PipeWire.${test} COMMAND $<TARGET_FILE:${target}> --gtest_filter=${test})
    set_tests_properties(PipeWire.${test} PROPERTIES ENVIRONMENT "${VTX_PULSE_ENV_${group}};VTX_TEST_TIMEOUT=${VTX_TEST_TIMEOUT}"
                         TIMEOUT ${VTX_TEST_TIMEOUT}
                         FIXTURES_REQUIRED pulse_${group} RESOURCE_LOCK pulse_${group}
                         FAIL_REGULAR_EXPRESSION "Running 0 tests from")
  endforeach()
endfunction()

# The server is PulseAudio unless a second argument says pipewire.
function(vtx_pulse_fixture group)
  set(server pulseaudio)
  if(ARGC GREATER 1)
    set(server ${ARGV1})
  endif()
  # Unix socket paths are short; the folder is named after the build folder and the group, so builds and groups
  # never share one. The fixture's cleanup removes it.
  string(MD5 hash "${CMAKE_CURRENT_BINARY_DIR}/${group}")
  string(SUBSTRING "${hash}" 0 8 hash)
  set(dir /tmp/vtx-${VTX_BUILD_TOKEN}-pulse-${hash})
  # A second call for the group only gives its environment.
  if(NOT TEST pulse_${group}_start)
    add_test(NAME pulse_${group}_start COMMAND env VTX_SOUND_SERVER=${server} sh ${VTX_PULSE_SUPPORT}/start.sh --fresh ${dir})
    add_test(NAME pulse_${group}_stop COMMAND sh ${VTX_PULSE_SUPPORT}/stop.sh ${dir} remove)
    set_tests_properties(pulse_${group}_start PROPERTIES FIXTURES_SETUP pulse_${group} RESOURCE_LOCK pulse_${group})
    set_tests_properties(pulse_${group}_stop PROPERTIES FIXTURES_CLEANUP pulse_${group} RESOURCE_LOCK pulse_${group})
  endif()
  set(VTX_PULSE_ENV_${group}
      "PULSE_SERVER=unix:${dir}/socket;HOME=${dir}/home;XDG_RUNTIME_DIR=${dir}/run;XDG_CONFIG_HOME=${dir}/home/.config;PULSE_CLIENTCONFIG=${dir}/client.conf;VTX_PULSE_DIR=${dir};VTX_PULSE_SUPPORT=${VTX_PULSE_SUPPORT};VTX_SOUND_SERVER=${server};QT_QPA_PLATFORM=offscreen"
      PARENT_SCOPE)
endfunction()

# Discovers a gtest executable's tests with an environment of several variables. gtest_discover_tests would split
# the list; a file of our own sets it on the discovered tests when ctest reads them.
# A runtime folder for a test program, private as a runtime folder must be: Qt otherwise makes one of its own
# under TMPDIR and says so.
function(vtx_private_folder dir)
  file(MAKE_DIRECTORY ${dir})
  file(CHMOD ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

function(vtx_gtest_environment target environment)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 TEST_LIST ${target}_TESTS PROPERTIES TIMEOUT ${VTX_TEST_TIMEOUT}
                       ${ARGN})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${file}
       "set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${environment};VTX_TEST_TIMEOUT=${VTX_TEST_TIMEOUT}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

function(vtx_pulse_test target group)
  vtx_pulse_fixture(${group})
  vtx_gtest_environment(${target} "${VTX_PULSE_ENV_${group}}" FIXTURES_REQUIRED pulse_${group} RESOURCE_LOCK pulse_${group})
endfunction()

# What the tests and benchmarks that listen to the server share: the sink monitor recorder, tone measurements and
# a window that collects the device's notifications; and a server of a test's own, to kill and start again.
if(NOT TARGET vtx_test_pulse)
  add_library(vtx_test_pulse STATIC ${VTX_PULSE_SUPPORT}/Monitor.cpp ${VTX_PULSE_SUPPORT}/Inbox.cpp
              ${VTX_PULSE_SUPPORT}/OwnServer.cpp)
  target_link_libraries(vtx_test_pulse PUBLIC vtx_gui Threads::Threads vtx_test_scratch vtx_test_reaper
                        PRIVATE PkgConfig::PULSE)
  target_compile_definitions(vtx_test_pulse PRIVATE VTX_PULSE_SUPPORT_DIR="${VTX_PULSE_SUPPORT}")
endif()
