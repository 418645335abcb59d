# Keyboard, accelerator, menu and tracking conformance; the program's own resource tables are linked in.
add_executable(test_win_menus menus_test.cpp)
target_link_libraries(test_win_menus PRIVATE vtx_test_support vtx_resources vtx_win vtx_gpi vtx_dos GTest::gtest_main)
vtx_gtest_environment(test_win_menus "QT_QPA_PLATFORM=offscreen;PULSE_SERVER=unix:/nonexistent")
