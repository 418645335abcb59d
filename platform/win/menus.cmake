# Keyboard messages, accelerator tables, menus and tracking: their sources in the window group.
target_sources(vtx_win PRIVATE keyboard.cpp inputprobe.cpp menu.cpp track.cpp)
