# Files under assets/ (and the font packages) become byte arrays in the program:
# assets::find("fonts/Sarabun-Regular.ttf") returns their bytes.
set(ASSET_SOURCES "")
file(GLOB_RECURSE ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
list(APPEND ASSET_FILES ${BOOTHDESK_EXTRA_ASSETS})
# Generated files under a name of their own: "name|path".
set(NAMED_ASSET_PATHS "")
foreach(entry IN LISTS BOOTHDESK_NAMED_ASSETS)
  string(FIND "${entry}" "|" bar)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${entry}" ${after} -1 path)
  list(APPEND NAMED_ASSET_PATHS ${path})
endforeach()
set(ASSET_GEN ${CMAKE_BINARY_DIR}/generated/assets_data.cpp)
set(ASSET_LIST ${CMAKE_BINARY_DIR}/generated/assets.list)
string(REPLACE ";" "\n" ASSET_LINES "${ASSET_FILES};${BOOTHDESK_NAMED_ASSETS}")
file(WRITE ${ASSET_LIST}.new "${ASSET_LINES}\n")
file(COPY_FILE ${ASSET_LIST}.new ${ASSET_LIST} ONLY_IF_DIFFERENT)
add_custom_command(
  OUTPUT ${ASSET_GEN}
  COMMAND ${CMAKE_COMMAND} -DOUT=${ASSET_GEN} -DROOT=${CMAKE_SOURCE_DIR}/assets
          -DLIST=${ASSET_LIST} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedAssets.cmake
  DEPENDS ${ASSET_FILES} ${NAMED_ASSET_PATHS} ${ASSET_LIST} ${CMAKE_SOURCE_DIR}/cmake/EmbedAssets.cmake
  COMMENT "Embedding assets")
# The generated source names each file by .incbin only: its text stays the same when a file's bytes
# change (and the compiler's dependency list leaves such files out), so its object is rebuilt on the
# embedded files themselves.
set_source_files_properties(${ASSET_GEN} PROPERTIES OBJECT_DEPENDS "${ASSET_FILES};${NAMED_ASSET_PATHS}"
                                                    SKIP_UNITY_BUILD_INCLUSION ON)
list(APPEND ASSET_SOURCES ${ASSET_GEN})
