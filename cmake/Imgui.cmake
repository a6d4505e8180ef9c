# Dear ImGui from Debian's libimgui-dev; its SDL2 and OpenGL 3 backends ship as sources.
set(IMGUI_BACKEND_DIR /usr/share/doc/libimgui-dev/examples/backends)
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
set(IMGUI_INCLUDE_DIRS ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
set(IMGUI_BACKEND_SOURCES
  ${IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp
  ${IMGUI_BACKEND_DIR}/imgui_impl_opengl3.cpp)
set_source_files_properties(${IMGUI_BACKEND_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")
if(BOOTHDESK_SANITIZE)
  # This release's OpenGL loader fills its 54 entry points through `ptr[53]`, an array in a union
  # whose struct has room for all 54, so nothing is overwritten; UBSan's bounds check would stop
  # every window start on it. Only that check, only in this third-party file, is left out.
  set_source_files_properties(${IMGUI_BACKEND_DIR}/imgui_impl_opengl3.cpp PROPERTIES COMPILE_OPTIONS "-w;-fno-sanitize=bounds")
endif()
set(IMGUI_LIBRARIES imgui stb freetype)
