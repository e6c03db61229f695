# Installation of the client as a desktop application, and its Debian package.
#
# `cmake --install` puts the executable in bin, and under share a desktop entry and AppStream
# metainfo named after the application's identifier, the icon's images in the hicolor icon theme
# and the package's copyright file. The identity written there (identifier, names, version,
# description, authors) is read from the configuration source, the same file the client compiles
# in, so that the menu, the software centre and the running window never disagree. CPack builds the
# Debian package from these rules (scripts/package).
include(GNUInstallDirs)

set(VIREL_CONFIG_SOURCE ${PROJECT_SOURCE_DIR}/app/virel.conf.json)
set(VIREL_EXECUTABLE virel)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VIREL_CONFIG_SOURCE})
file(READ ${VIREL_CONFIG_SOURCE} virel_source)

# A text of the configuration source; a missing key stops the configuration.
function(virel_source_text out)
  string(JSON value ERROR_VARIABLE error GET "${virel_source}" ${ARGN})
  if(error)
    list(JOIN ARGN "." key)
    message(FATAL_ERROR "${VIREL_CONFIG_SOURCE}: ${key} is needed to install the client: ${error}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

virel_source_text(VIREL_IDENTIFIER identifier)
virel_source_text(VIREL_PRODUCT_NAME productName)
virel_source_text(VIREL_VERSION version)
virel_source_text(VIREL_DESCRIPTION package description)
virel_source_text(VIREL_AUTHORS package authors)
virel_source_text(VIREL_PACKAGE_NAME package packageName)
virel_source_text(VIREL_ICON_SOURCE bundle icons 0)

# The menu shows the application under the name its main window carries in the title bar.
set(VIREL_DISPLAY_NAME "${VIREL_PRODUCT_NAME}")
string(JSON window_count ERROR_VARIABLE no_windows LENGTH "${virel_source}" app windows)
if(NOT no_windows AND window_count GREATER 0)
  math(EXPR last "${window_count} - 1")
  foreach(i RANGE ${last})
    string(JSON label ERROR_VARIABLE no_label GET "${virel_source}" app windows ${i} label)
    string(JSON title ERROR_VARIABLE no_title GET "${virel_source}" app windows ${i} title)
    if(NOT no_label AND NOT no_title AND label STREQUAL "main")
      set(VIREL_DISPLAY_NAME "${title}")
    endif()
  endforeach()
endif()

# The freedesktop.org Desktop Entry standard, "file naming": the identifier
# names the desktop entry, the metainfo, the icon and the window class, so it must be a valid
# desktop file ID: reverse DNS, two elements or more, none starting with a digit.
if(NOT VIREL_IDENTIFIER MATCHES "^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "${VIREL_CONFIG_SOURCE}: identifier \"${VIREL_IDENTIFIER}\" is not a reverse-DNS name "
                      "(such as cn.example.app), which the desktop entry and the icon are named after")
endif()
# https://www.debian.org/doc/debian-policy/ch-controlfields.html#source
if(NOT VIREL_PACKAGE_NAME MATCHES "^[a-z0-9][a-z0-9+.-]+$")
  message(FATAL_ERROR "${VIREL_CONFIG_SOURCE}: package.packageName \"${VIREL_PACKAGE_NAME}\" is not a Debian "
                      "package name (lower-case letters, digits, '+', '-' and '.')")
endif()

# https://semver.org/ to https://www.debian.org/doc/debian-policy/ch-controlfields.html#version :
# a pre-release sorts before its release, which Debian writes with '~' (1.0.0-rc.1 -> 1.0.0~rc.1).
# Hyphens inside the pre-release or build part have no Debian form without a package revision.
if(NOT VIREL_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "${VIREL_CONFIG_SOURCE}: version \"${VIREL_VERSION}\" is not a semantic version")
endif()
string(REGEX REPLACE "^([0-9]+\\.[0-9]+\\.[0-9]+)-" "\\1~" VIREL_DEBIAN_VERSION "${VIREL_VERSION}")
if(VIREL_DEBIAN_VERSION MATCHES "-")
  message(FATAL_ERROR "${VIREL_CONFIG_SOURCE}: version \"${VIREL_VERSION}\" has a hyphen inside its pre-release "
                      "or build part, which a Debian version cannot carry")
endif()

# The metainfo and the Debian changelog date each release, and the configuration source holds no
# date: the version's date is the moment the configuration source, which sets the version, was last
# committed (its modification time outside a git checkout).
execute_process(COMMAND git log -1 --format=%ct -- ${VIREL_CONFIG_SOURCE}
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                RESULT_VARIABLE git_status)
if(NOT git_status EQUAL 0 OR NOT release_epoch MATCHES "^[0-9]+$")
  file(TIMESTAMP ${VIREL_CONFIG_SOURCE} release_epoch "%s" UTC)
endif()
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})
string(TIMESTAMP VIREL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VIREL_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP VIREL_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# Debian asks for a maintainer's mail address, which the configuration source does not hold.
string(REGEX REPLACE "^([^.]+)\\.([^.]+).*" "\\2.\\1" identifier_domain "${VIREL_IDENTIFIER}")
set(VIREL_PACKAGE_MAINTAINER "${VIREL_AUTHORS} <packages@${identifier_domain}>" CACHE STRING
    "Maintainer of the Debian package: name <address>")

# The freedesktop.org Desktop Entry standard, "value types"
function(virel_desktop_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REGEX REPLACE "^ " "\\\\s" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# https://www.w3.org/TR/xml/#syntax
function(virel_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(linux_out ${CMAKE_BINARY_DIR}/linux)
virel_desktop_escape(VIREL_DESKTOP_NAME "${VIREL_DISPLAY_NAME}")
virel_desktop_escape(VIREL_DESKTOP_COMMENT "${VIREL_DESCRIPTION}")
configure_file(${PROJECT_SOURCE_DIR}/app/linux/desktop-entry.desktop.in ${linux_out}/${VIREL_IDENTIFIER}.desktop @ONLY)
virel_xml_escape(VIREL_METAINFO_NAME "${VIREL_DISPLAY_NAME}")
virel_xml_escape(VIREL_METAINFO_SUMMARY "${VIREL_DESCRIPTION}")
virel_xml_escape(VIREL_METAINFO_AUTHORS "${VIREL_AUTHORS}")
configure_file(${PROJECT_SOURCE_DIR}/app/linux/metainfo.xml.in ${linux_out}/${VIREL_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/app/linux/copyright.in ${linux_out}/copyright @ONLY)
# https://www.debian.org/doc/debian-policy/ch-source.html#debian-changelog-debian-changelog ,
# compressed without a time stamp so that the same sources give the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/app/linux/changelog.in ${linux_out}/changelog @ONLY)
add_custom_command(
  OUTPUT ${linux_out}/changelog.gz
  COMMAND gzip -9nkf ${linux_out}/changelog
  DEPENDS ${linux_out}/changelog
  VERBATIM)

# The icon theme's images, copied out of the icon file at build time (virel-gen icons).
cmake_path(ABSOLUTE_PATH VIREL_ICON_SOURCE BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/app)
add_custom_command(
  OUTPUT ${linux_out}/icons.stamp
  COMMAND virel-gen icons --icon ${VIREL_ICON_SOURCE} --name ${VIREL_IDENTIFIER} --out ${linux_out}/icons
  COMMAND ${CMAKE_COMMAND} -E touch ${linux_out}/icons.stamp
  DEPENDS virel-gen ${VIREL_ICON_SOURCE}
  COMMENT "Writing the icon theme's images of ${VIREL_IDENTIFIER}"
  VERBATIM)
add_custom_target(virel_install_files ALL DEPENDS ${linux_out}/icons.stamp ${linux_out}/changelog.gz)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS ${VIREL_EXECUTABLE} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${linux_out}/${VIREL_IDENTIFIER}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_out}/${VIREL_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${linux_out}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${linux_out}/copyright ${linux_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VIREL_PACKAGE_NAME})

# The Debian package (cpack -G DEB). Its dependencies are the packages of the shared libraries the
# executable links (dpkg-shlibdeps), so that apt brings the engine along, and two that the client
# cannot work without but that only recommendations bring otherwise, which a system may leave out
# (or had left out when the engine came): the engine's decoders of H.264 and AAC, GStreamer's FFmpeg
# plugin, for lesson videos, which come as MP4 in these formats and fail to load without it; and the
# certificate authorities, without which the engine trusts no certificate, the service's neither. A
# binary package's control data carries no comments: the description says why.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VIREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${VIREL_DEBIAN_VERSION})
set(CPACK_PACKAGE_VENDOR ${VIREL_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${VIREL_DESCRIPTION})
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The desktop client of ${VIREL_DISPLAY_NAME}:\nthe service's web application in a window of its own.\n"
    "It depends on gstreamer1.0-libav, GStreamer's FFmpeg decoders, through\n"
    "which lesson videos in MP4 (H.264 with AAC sound) play, and on\n"
    "ca-certificates, against which the service's certificate is checked.")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-libav, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VIREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
