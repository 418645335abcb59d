# Controls and dialogs conformance; the program's own dialog template is linked in.
add_executable(test_win_controls controls_test.cpp dialog_test.cpp)
target_link_libraries(test_win_controls PRIVATE vtx_test_support vtx_resources vtx_win vtx_gpi vtx_dos GTest::gtest_main)
vtx_gtest_environment(test_win_controls "QT_QPA_PLATFORM=offscreen;PULSE_SERVER=unix:/nonexistent")
