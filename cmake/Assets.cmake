# Files under assets/ (and the font packages) become byte arrays in the program:
# assets::find("fonts/Sarabun-Regular.ttf") returns their bytes.
set(ASSET_SOURCES "")
file(GLOB_RECURSE ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
list(APPEND ASSET_FILES ${BOOTHDESK_EXTRA_ASSETS})
set(ASSET_GEN ${CMAKE_BINARY_DIR}/generated/assets_data.cpp)
set(ASSET_LIST ${CMAKE_BINARY_DIR}/generated/assets.list)
string(REPLACE ";" "\n" ASSET_LINES "${ASSET_FILES}")
file(WRITE ${ASSET_LIST}.new "${ASSET_LINES}\n")
file(COPY_FILE ${ASSET_LIST}.new ${ASSET_LIST} ONLY_IF_DIFFERENT)
add_custom_command(
  OUTPUT ${ASSET_GEN}
  COMMAND ${CMAKE_COMMAND} -DOUT=${ASSET_GEN} -DROOT=${CMAKE_SOURCE_DIR}/assets
          -DLIST=${ASSET_LIST} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedAssets.cmake
  DEPENDS ${ASSET_FILES} ${ASSET_LIST} ${CMAKE_SOURCE_DIR}/cmake/EmbedAssets.cmake
  COMMENT "Embedding assets")
list(APPEND ASSET_SOURCES ${ASSET_GEN})
