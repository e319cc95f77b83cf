# The installed program: one program folder (CMAKE_INSTALL_PREFIX, by default
# /opt/vantrel) laid out like build/bin/, and the files the desktop looks for in
# the system's own folders (VANTREL_SYSTEM_PREFIX, by default /usr): links to the
# two programs in bin/, the menu entry, the icons, the AppStream data, the man
# pages and the bash completion. `./dev package` turns the same tree into a .deb.
#
# A per-user install keeps both under the home folder:
#   cmake -B build -DCMAKE_INSTALL_PREFIX=$HOME/.local/opt/vantrel -DVANTREL_SYSTEM_PREFIX=$HOME/.local

# A build folder configured before this file existed holds CMake's /usr/local: that
# is the default too, not a choice (a program folder there would mix with others).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT
   OR (NOT DEFINED CACHE{VANTREL_SYSTEM_PREFIX} AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"))
  set(CMAKE_INSTALL_PREFIX /opt/vantrel CACHE PATH "The program folder: the programs and the files they look for beside themselves" FORCE)
endif()
set(VANTREL_SYSTEM_PREFIX /usr CACHE PATH "Where the links in bin/ and the desktop's files (share/...) are installed")
if(NOT IS_ABSOLUTE "${VANTREL_SYSTEM_PREFIX}")
  message(FATAL_ERROR "VANTREL_SYSTEM_PREFIX must be an absolute path, not '${VANTREL_SYSTEM_PREFIX}'")
endif()

set(VANTREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VANTREL_PACKAGING_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)
set(VANTREL_SHARE_DIR ${VANTREL_SYSTEM_PREFIX}/share)
set(VANTREL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VANTREL_APPLICATION_ICON ${PROJECT_SOURCE_DIR}/src/ui/icons/vantrel.svg)

# --- The program folder ---------------------------------------------------------

install(TARGETS vantrel vantrel-batch RUNTIME DESTINATION .)

# The same tree that cmake/RuntimeData.cmake copies next to the executables.
foreach(file IN LISTS VANTREL_DATA_FILES)
  get_filename_component(folder ${file} DIRECTORY)
  if(NOT folder)
    set(folder .)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/data/${file} DESTINATION ${folder})
endforeach()
# Files the build puts beside the executables rather than copying them from data/.
install(DIRECTORY ${VANTREL_RUNTIME_DIR}/Languages/Flags DESTINATION Languages OPTIONAL)

# A root-owned program folder cannot hold the user's Settings.ini: the marker
# sends it to the user's documents folder. Exactly the marker, no line break,
# which would make it a folder name.
file(WRITE ${VANTREL_PACKAGING_BUILD_DIR}/Storage.ini "#USER#")
install(FILES ${VANTREL_PACKAGING_BUILD_DIR}/Storage.ini DESTINATION .)

# --- Links in the system's bin/ ---------------------------------------------------

# Absolute links, as Debian wants them between top-level folders (a relative one
# would go astray where /usr itself is a link); the target is computed at install
# time to follow --prefix.
foreach(program vantrel vantrel-batch)
  install(CODE "
    set(vantrel_link \"\$ENV{DESTDIR}${VANTREL_SYSTEM_PREFIX}/bin/${program}\")
    message(STATUS \"Installing: \${vantrel_link} -> \${CMAKE_INSTALL_PREFIX}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${VANTREL_SYSTEM_PREFIX}/bin\")
    file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/${program}\" \"\${vantrel_link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${vantrel_link}\")
  ")
endforeach()

# --- Desktop integration ------------------------------------------------------------

install(FILES ${VANTREL_PACKAGING_DIR}/vantrel.desktop DESTINATION ${VANTREL_SHARE_DIR}/applications)
install(FILES ${VANTREL_PACKAGING_DIR}/io.github.vantrel.Vantrel.metainfo.xml DESTINATION ${VANTREL_SHARE_DIR}/metainfo)
install(FILES ${VANTREL_PACKAGING_DIR}/vantrel-batch.bash-completion
  DESTINATION ${VANTREL_SHARE_DIR}/bash-completion/completions RENAME vantrel-batch)

# The icon: the SVG itself, and PNGs rendered from it for desktops that want pixels.
if(EXISTS ${VANTREL_APPLICATION_ICON})
  find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
  add_executable(vantrel_render_icon ${VANTREL_PACKAGING_DIR}/RenderIcon.cpp)
  target_link_libraries(vantrel_render_icon PRIVATE Qt6::Gui Qt6::Svg)
  set_target_properties(vantrel_render_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VANTREL_PACKAGING_BUILD_DIR})
  set(icon_folder ${VANTREL_PACKAGING_BUILD_DIR}/icons)
  set(icon_outputs "")
  foreach(size IN LISTS VANTREL_ICON_SIZES)
    list(APPEND icon_outputs ${icon_folder}/${size}x${size}/apps/vantrel.png)
    install(FILES ${icon_folder}/${size}x${size}/apps/vantrel.png
      DESTINATION ${VANTREL_SHARE_DIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  list(JOIN VANTREL_ICON_SIZES ", " icon_sizes_text)
  add_custom_command(OUTPUT ${icon_outputs}
    COMMAND vantrel_render_icon ${VANTREL_APPLICATION_ICON} ${icon_folder} ${VANTREL_ICON_SIZES}
    DEPENDS vantrel_render_icon ${VANTREL_APPLICATION_ICON}
    COMMENT "Rendering the application icon at ${icon_sizes_text} px" VERBATIM)
  add_custom_target(vantrel_icons ALL DEPENDS ${icon_outputs})
  install(FILES ${VANTREL_APPLICATION_ICON} DESTINATION ${VANTREL_SHARE_DIR}/icons/hicolor/scalable/apps)
else()
  message(WARNING "No application icon at ${VANTREL_APPLICATION_ICON}: the install has no icon")
endif()

# Debian keeps each package's licence statement and change log beside its
# documentation (compressed, -n: no name or time stamp, so the package is reproducible).
find_program(VANTREL_GZIP gzip REQUIRED)
install(FILES ${VANTREL_PACKAGING_DIR}/copyright DESTINATION ${VANTREL_SHARE_DIR}/doc/vantrel)
# The sbatch script of vantrel-batch(1), for Slurm job arrays.
install(PROGRAMS ${VANTREL_PACKAGING_DIR}/slurm/vantrel-array.sh DESTINATION ${VANTREL_SHARE_DIR}/doc/vantrel/slurm)
set(changelog ${VANTREL_PACKAGING_BUILD_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${VANTREL_GZIP} -9nc ${VANTREL_PACKAGING_DIR}/changelog > ${changelog}
  DEPENDS ${VANTREL_PACKAGING_DIR}/changelog)
add_custom_target(vantrel_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${VANTREL_SHARE_DIR}/doc/vantrel)

# Man pages, compressed as Debian keeps them.
set(man_outputs "")
foreach(page vantrel.1 vantrel-batch.1)
  set(output ${VANTREL_PACKAGING_BUILD_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_PACKAGING_BUILD_DIR}/man
    COMMAND ${VANTREL_GZIP} -9nc ${VANTREL_PACKAGING_DIR}/${page} > ${output}
    DEPENDS ${VANTREL_PACKAGING_DIR}/${page})
  list(APPEND man_outputs ${output})
  install(FILES ${output} DESTINATION ${VANTREL_SHARE_DIR}/man/man1)
endforeach()
add_custom_target(vantrel_man_pages ALL DEPENDS ${man_outputs})

# --- Debian package -------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${VANTREL_PACKAGE_VERSION})  # the version text (CMakeLists.txt)
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT "The Vantrel developers <vantrel-dev@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch image resizer")
set(CPACK_PACKAGE_DESCRIPTION "Vantrel resizes many image files in one run: collect the files, choose a target
size in pixels or percent, one of seven fitting methods, an output format (BMP,
GIF, PNG, JPEG, TIFF, WebP, AVIF, HEIF/HEIC or the source's own), a JPEG
quality, a background colour and an output file-name pattern, and resize them
all at once.

The package holds the desktop program, vantrel, and the same engine without a
window, vantrel-batch, for scripts and servers.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vantrel.github.io/)
# Everything is installed through DESTDIR, so that the program folder and the
# system folders are both absolute, as they are in the CTest install check.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the packages of the libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside them, what Qt loads as a plugin and dpkg-shlibdeps cannot see: the SVG
# icon engine that draws every icon of the window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
# Help, Version History and the links of the About window are opened through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
