# cmake --install build: the program, the tools, both plug-in bundles and what
# a Linux desktop expects (a desktop entry, icons, AppStream metainfo, man
# pages). The program and the renderer live in lib/quorvanel beside the
# reference PROM set their start-up search finds, with links in bin; the
# bundles go to lib/lv2 and lib/vst3, where hosts search (never the multiarch
# library folder, which hosts do not search).
include(GNUInstallDirs)

set(QVL_INSTALL_PROGRAMDIR lib/quorvanel)
set(QVL_INSTALL_LV2DIR lib/lv2)
set(QVL_INSTALL_VST3DIR lib/vst3)
set(QVL_APP_ID org.quorvanel.Quorvanel)
set(QVL_ICON_SIZES 16 24 32 48 64 128 256)

install(PROGRAMS $<TARGET_FILE:Quorvanel_Standalone> $<TARGET_FILE:quorvanel-render> DESTINATION ${QVL_INSTALL_PROGRAMDIR})
install(DIRECTORY "${QVL_REFERENCE_PROMS_DIR}/" DESTINATION "${QVL_INSTALL_PROGRAMDIR}/${QVL_SHIPPED_PROMS}")
install(TARGETS quorvanel-inspect quorvanel-assemble RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program Quorvanel quorvanel-render)
    install(CODE "
        set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(REMOVE \"\${link}\")
        file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" \"\${CMAKE_INSTALL_PREFIX}/${QVL_INSTALL_PROGRAMDIR}/${program}\")
        message(STATUS \"Installing: \${link} -> \${target}\")
        file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)")
endforeach()

install(DIRECTORY ${CMAKE_BINARY_DIR}/Quorvanel_artefacts/$<CONFIG>/VST3/Quorvanel.vst3 DESTINATION ${QVL_INSTALL_VST3DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/Quorvanel_artefacts/$<CONFIG>/LV2/Quorvanel.lv2 DESTINATION ${QVL_INSTALL_LV2DIR})
# The factory presets (tools/factory_presets): an LV2 presets bundle beside the
# plug-in's, and VST3 preset files in the shared folder VST3 hosts read presets
# from, share/vst3/presets/COMPANY/PLUG-IN.
install(DIRECTORY ${QVL_PRESETS_DIR}/lv2/Quorvanel-Presets.lv2 DESTINATION ${QVL_INSTALL_LV2DIR})
install(DIRECTORY ${QVL_PRESETS_DIR}/vst3/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vst3/presets/Quorvanel/Quorvanel)
set(QVL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quorvanel)
install(FILES LICENSE licenses/VT323-OFL.txt DESTINATION ${QVL_INSTALL_DOCDIR})

# The desktop entry, the metainfo and the man pages carry the release from here.
set(QVL_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
configure_file(desktop/${QVL_APP_ID}.metainfo.xml.in ${QVL_DESKTOP_DIR}/${QVL_APP_ID}.metainfo.xml @ONLY)
install(FILES desktop/${QVL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QVL_DESKTOP_DIR}/${QVL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES desktop/${QVL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# PNG icons for menus that do not draw SVG, rendered from the scalable one.
find_program(QVL_RSVG_CONVERT rsvg-convert REQUIRED)
set(QVL_ICON_PNGS)
foreach(size ${QVL_ICON_SIZES})
    set(png ${QVL_DESKTOP_DIR}/icons/${size}x${size}/${QVL_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QVL_DESKTOP_DIR}/icons/${size}x${size}
        COMMAND ${QVL_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${CMAKE_SOURCE_DIR}/desktop/${QVL_APP_ID}.svg
        DEPENDS ${CMAKE_SOURCE_DIR}/desktop/${QVL_APP_ID}.svg
        VERBATIM)
    list(APPEND QVL_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(qvl_desktop_icons ALL DEPENDS ${QVL_ICON_PNGS})

# Man pages, compressed as Debian's policy asks.
set(QVL_MAN_PAGES)
foreach(tool Quorvanel quorvanel-render quorvanel-inspect quorvanel-assemble)
    configure_file(docs/man/${tool}.1.in ${QVL_DESKTOP_DIR}/man/${tool}.1 @ONLY)
    add_custom_command(OUTPUT ${QVL_DESKTOP_DIR}/man/${tool}.1.gz
        COMMAND gzip -9 -n -f -k ${tool}.1
        WORKING_DIRECTORY ${QVL_DESKTOP_DIR}/man
        DEPENDS ${QVL_DESKTOP_DIR}/man/${tool}.1
        VERBATIM)
    list(APPEND QVL_MAN_PAGES ${QVL_DESKTOP_DIR}/man/${tool}.1.gz)
endforeach()
add_custom_target(qvl_man_pages ALL DEPENDS ${QVL_MAN_PAGES})
install(FILES ${QVL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_test(NAME staged_install_is_complete_and_valid
    COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check_staged_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(staged_install_is_complete_and_valid PROPERTIES TIMEOUT 300)
