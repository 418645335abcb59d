# Controls and dialogs of the window services.
target_sources(vtx_win PRIVATE
  controlkit.cpp static.cpp button.cpp entryfield.cpp slider.cpp graphicbutton.cpp dialog.cpp)
