# cmake --install lays the booth out in one folder, <prefix>/lib/boothdesk/, with its helpers in the
# sub-folders it looks for beside its own executable:
#   boothdesk, insta360-camera/ptzbridge, dnp-print/rxprint and dnp-rx1-default-profile.json,
#   canon-camera/eosbridge and nikon-camera/zbridge (when those helpers are part of the build).
# The assets are inside the program. Around the folder: the launcher <prefix>/bin/boothdesk (a link
# to the program), a desktop entry, an icon and a systemd user unit (not enabled).
# The installed program reads nothing from the source or the build tree.
set(BOOTHDESK_INSTALL_DIR lib/boothdesk)

install(TARGETS boothdesk RUNTIME DESTINATION ${BOOTHDESK_INSTALL_DIR})
install(TARGETS ptzbridge RUNTIME DESTINATION ${BOOTHDESK_INSTALL_DIR}/insta360-camera)
install(TARGETS rxprint RUNTIME DESTINATION ${BOOTHDESK_INSTALL_DIR}/dnp-print)
install(FILES ${CMAKE_SOURCE_DIR}/helpers/dnp-print/dnp-rx1-default-profile.json
        DESTINATION ${BOOTHDESK_INSTALL_DIR}/dnp-print)
if(TARGET eosbridge)
  install(TARGETS eosbridge RUNTIME DESTINATION ${BOOTHDESK_INSTALL_DIR}/canon-camera)
endif()
if(TARGET zbridge)
  install(TARGETS zbridge RUNTIME DESTINATION ${BOOTHDESK_INSTALL_DIR}/nikon-camera)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/pellandro.png DESTINATION share/icons/hicolor/64x64/apps
        RENAME boothdesk.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/boothdesk)

# The launcher and the two files that name it are made at install time, for the prefix given then
# (cmake --install --prefix …).
install(CODE [[
  set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${prefix}/bin")
  file(CREATE_LINK ../lib/boothdesk/boothdesk "${prefix}/bin/boothdesk" SYMBOLIC)
  message(STATUS "Installing: ${prefix}/bin/boothdesk -> ../lib/boothdesk/boothdesk")
  set(BOOTHDESK_LAUNCHER "${CMAKE_INSTALL_PREFIX}/bin/boothdesk")
]])
foreach(pair "boothdesk.desktop.in|share/applications/boothdesk.desktop"
             "boothdesk.service.in|share/systemd/user/boothdesk.service")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 template)
  list(GET pair 1 target)
  install(CODE "
    configure_file([[${CMAKE_SOURCE_DIR}/packaging/${template}]] \"\${prefix}/${target}\" @ONLY)
    message(STATUS \"Installing: \${prefix}/${target}\")")
endforeach()

# What an install needs built (scripts/package builds this target, not the tests).
add_custom_target(installable)
add_dependencies(installable boothdesk ptzbridge rxprint rxprint_profile)
foreach(helper eosbridge zbridge)
  if(TARGET ${helper})
    add_dependencies(installable ${helper})
  endif()
endforeach()
