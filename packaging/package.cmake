# The Debian package of the program: `make package` (or cpack -G DEB in the
# build folder) makes build/vantrelo_<version>_<arch>.deb.
include(GNUInstallDirs)

# Packing takes what is built and builds nothing itself (`make package`
# builds first), so that the test suite can pack while other tests run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VANTRELO_MAINTAINER "The Vantrelo developers <vantrelo@example.org>")
set(_packaging ${CMAKE_CURRENT_LIST_DIR})
set(_generated ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

configure_file(${_packaging}/io.vantrelo.Vantrelo.metainfo.xml.in
  ${_generated}/io.vantrelo.Vantrelo.metainfo.xml @ONLY)
configure_file(${_packaging}/changelog.in ${_generated}/changelog @ONLY)
# Debian wants the changelog and the manual page compressed to the maximum,
# without a time stamp inside.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_packaging}/vantrelo.1)
foreach(_file ${_generated}/changelog ${_packaging}/vantrelo.1)
  get_filename_component(_name ${_file} NAME)
  execute_process(COMMAND gzip -9nc ${_file} OUTPUT_FILE ${_generated}/${_name}.gz
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS vantrelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_packaging}/io.vantrelo.Vantrelo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging}/io.vantrelo.Vantrelo.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_generated}/io.vantrelo.Vantrelo.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_packaging}/copyright ${_generated}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrelo)
install(FILES ${_generated}/vantrelo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VANTRELO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns an HLS playlist into one MP4 file")
set(CPACK_PACKAGE_DESCRIPTION
  "Vantrelo downloads the media segments that an HLS (M3U8) playlist lists, in
parallel, joins them and has FFmpeg rewrite them as one MP4 file without
re-encoding. Tasks are queued in a window and run one after another.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executable links are found by dpkg-shlibdeps; the
# transcoder is a program, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
# The window's captions are Chinese; xdg-user-dir names the videos folder.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xdg-user-dirs")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
