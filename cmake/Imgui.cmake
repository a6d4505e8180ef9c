# Dear ImGui from Debian's libimgui-dev; its SDL2 platform backend ships as a source (the frames are
# drawn with SDL's renderer by the window layer itself).
set(IMGUI_BACKEND_DIR /usr/share/doc/libimgui-dev/examples/backends)
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
set(IMGUI_INCLUDE_DIRS ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
set(IMGUI_BACKEND_SOURCES ${IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp)
set_source_files_properties(${IMGUI_BACKEND_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")
# FreeType, which its font builder calls, is opened on first use (platform/lazy_freetype.cpp).
set(IMGUI_LIBRARIES imgui stb)
