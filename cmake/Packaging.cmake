# cpack -G DEB (from the build folder): a Debian package of everything
# cmake/Install.cmake installs, under /usr, with its library dependencies found
# by dpkg-shlibdeps, the copyright file and changelog Debian asks for, and
# binaries stripped.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9 -n -f -k changelog
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(qvl_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${QVL_INSTALL_DOCDIR})

# install(PROGRAMS) and install(DIRECTORY) are not stripped by CPack; the
# package strips the program and the plug-in modules itself.
install(CODE "
    if(\"\${CMAKE_INSTALL_DO_STRIP}\")
        foreach(file ${QVL_INSTALL_PROGRAMDIR}/Quorvanel ${QVL_INSTALL_PROGRAMDIR}/quorvanel-render
                     ${QVL_INSTALL_LV2DIR}/Quorvanel.lv2/libQuorvanel.so
                     ${QVL_INSTALL_VST3DIR}/Quorvanel.vst3/Contents/x86_64-linux/Quorvanel.so)
            execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
        endforeach()
    endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvanel)
set(CPACK_PACKAGE_VENDOR "${QVL_MAINTAINER_NAME}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vintage digital delay, echo and reverb unit (program, LV2, VST3)")
set(CPACK_PACKAGE_DESCRIPTION "Quorvanel models, frame by frame, a vintage digital delay, echo and reverb
unit whose behaviour is fixed by ten PROM images: the control PROMs are
compiled into micro-operations that run 40000 times a second against a model
of the unit's datapath, surrounded by its analogue stages.
.
This package holds the standalone program (ALSA and JACK), the LV2 and VST3
plug-ins, the reference PROM set, and the tools quorvanel-render,
quorvanel-inspect and quorvanel-assemble.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QVL_MAINTAINER_NAME} <${QVL_MAINTAINER_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QVL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries and JACK's at run time, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2, lv2-host")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
