# SPDX-License-Identifier: MIT
# The notices of --version; install rules for the three programs with their
# desktop entries, icons, manual pages, AppStream data, copyright file and
# changelog; and the Debian package (cpack -G DEB).
#   cmake --install BUILD --prefix /usr/local --strip
#   cpack -G DEB --config BUILD/CPackConfig.cmake
# A packager sets SPREDIX_PACKAGE_MAINTAINER and SPREDIX_HOMEPAGE at
# configure time (-DSPREDIX_PACKAGE_MAINTAINER="Name <mail>").
include(GNUInstallDirs)

set(SPREDIX_VERSION ${PROJECT_VERSION})  # project() in the top CMakeLists.txt
set(spredix_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(spredix_programs spredix_nl spredix_en spredix_en_fast)

# The copyright lines of the program (LICENSE) and of its font
# (formats/FONT-LICENSE.txt), for --version and the package.
set(spredix_licence_file ${PROJECT_SOURCE_DIR}/LICENSE)
set(spredix_font_licence_file ${PROJECT_SOURCE_DIR}/formats/FONT-LICENSE.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${spredix_licence_file} ${spredix_font_licence_file})
file(STRINGS ${spredix_licence_file} SPREDIX_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
file(STRINGS ${spredix_font_licence_file} SPREDIX_FONT_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE ",$" "" SPREDIX_FONT_COPYRIGHT "${SPREDIX_FONT_COPYRIGHT}")
if(NOT SPREDIX_COPYRIGHT OR NOT SPREDIX_FONT_COPYRIGHT)
  message(FATAL_ERROR "LICENSE and formats/FONT-LICENSE.txt each need a line starting with \"Copyright \"")
endif()
foreach(program ${spredix_programs})
  target_compile_definitions(${program} PRIVATE "SPREDIX_COPYRIGHT=\"${SPREDIX_COPYRIGHT}\""
    "SPREDIX_FONT_COPYRIGHT=\"${SPREDIX_FONT_COPYRIGHT}\"")
endforeach()
if(EMSCRIPTEN)
  return()
endif()

set(SPREDIX_PACKAGE_MAINTAINER "The SPREDIX developers <spredix@example.org>" CACHE STRING
  "The Maintainer of the Debian package, \"Name <mail address>\"")
set(SPREDIX_HOMEPAGE "https://spredix.example.org/" CACHE STRING
  "The project's home page, ending in /; the AppStream screenshots are its docs/menu.png and docs/help1.png")
set(SPREDIX_METAINFO_ID "org.example.spredix" CACHE STRING
  "The AppStream component id (reverse DNS of a domain the project holds)")
if(NOT SPREDIX_HOMEPAGE MATCHES "^https?://.*/$")
  message(FATAL_ERROR "SPREDIX_HOMEPAGE must be an http(s) address ending in /, got \"${SPREDIX_HOMEPAGE}\"")
endif()

# The releases, newest first, from the headings "SPREDIX VERSION (DATE)" of
# NEWS; the newest is this version, its date the manual pages' date.
set(spredix_news ${PROJECT_SOURCE_DIR}/NEWS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${spredix_news})
file(STRINGS ${spredix_news} spredix_releases REGEX "^SPREDIX [^ ]+ \\([0-9-]+\\)$")
if(NOT spredix_releases)
  message(FATAL_ERROR "NEWS has no heading \"SPREDIX VERSION (YYYY-MM-DD)\"")
endif()
list(GET spredix_releases 0 spredix_newest)
string(REGEX REPLACE "^SPREDIX ([^ ]+) \\(([0-9-]+)\\)$" "\\1;\\2" spredix_newest "${spredix_newest}")
list(GET spredix_newest 0 spredix_newest_version)
list(GET spredix_newest 1 SPREDIX_RELEASE_DATE)
if(NOT spredix_newest_version STREQUAL SPREDIX_VERSION)
  message(FATAL_ERROR "NEWS starts with version ${spredix_newest_version}, the project is ${SPREDIX_VERSION}")
endif()
set(spredix_release_lines "")
foreach(release ${spredix_releases})
  string(REGEX REPLACE "^SPREDIX ([^ ]+) \\(([0-9-]+)\\)$"
    "    <release version=\"\\1\" date=\"\\2\"/>" line "${release}")
  list(APPEND spredix_release_lines "${line}")
endforeach()
list(JOIN spredix_release_lines "\n" spredix_release_lines)

find_program(SPREDIX_GZIP gzip REQUIRED)
set(spredix_made ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${spredix_made})

# The programs, stripped by `cmake --install --strip` and by cpack, then
# without the sections a stripped program keeps that nobody needs (the
# compilers' names, the notes but the build id).
install(TARGETS ${spredix_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(spredix_installed_programs ${spredix_programs})
# The class server, when this build has it (SPREDIX_CLASS_SERVER).
if(TARGET spredix_class)
  install(TARGETS spredix_class RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND spredix_installed_programs spredix_class)
  # Its checkers of runs are its own helpers, not commands.
  set(spredix_checkers spredix_en_check spredix_nl_check spredix_en_fast_check)
  install(TARGETS ${spredix_checkers} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/spredix)
endif()
list(TRANSFORM spredix_installed_programs PREPEND "${CMAKE_INSTALL_BINDIR}/")
if(TARGET spredix_class)
  list(TRANSFORM spredix_checkers PREPEND "${CMAKE_INSTALL_LIBEXECDIR}/spredix/")
  list(APPEND spredix_installed_programs ${spredix_checkers})
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${spredix_installed_programs})
      if(IS_ABSOLUTE \"\${CMAKE_INSTALL_PREFIX}\")
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
      else()
        set(path \"\${CMAKE_INSTALL_PREFIX}/\${program}\")
      endif()
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${path}\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"${CMAKE_STRIP} \${path} ended with \${status}\")
      endif()
    endforeach()
  endif()")

foreach(program ${spredix_programs})
  install(FILES ${spredix_packaging_dir}/${program}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

# The icon, drawn at build time by tools/make_icon.cpp in the program's own
# palette: PNG pictures and a scalable one.
add_executable(spredix_make_icon ${PROJECT_SOURCE_DIR}/tools/make_icon.cpp)
target_link_libraries(spredix_make_icon PRIVATE spredix_png spredix_platform_common)
spredix_warnings(spredix_make_icon)
set(spredix_icons)
foreach(size 16 32 48 64 128 256)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/spredix-${size}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
    COMMAND spredix_make_icon ${size} ${icon}
    DEPENDS spredix_make_icon
    COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
  list(APPEND spredix_icons ${icon})
  install(FILES ${icon} RENAME spredix.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/spredix.svg)
add_custom_command(OUTPUT ${icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
  COMMAND spredix_make_icon svg ${icon}
  DEPENDS spredix_make_icon
  COMMENT "Drawing the scalable icon" VERBATIM)
list(APPEND spredix_icons ${icon})
install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual pages, in section 1: an English page for each program, and the
# Dutch program's page in Dutch too. Their lists are the programs' --help
# (tools/make_man.cpp), compressed as Debian has them.
add_executable(spredix_make_man ${PROJECT_SOURCE_DIR}/tools/make_man.cpp)
target_link_libraries(spredix_make_man PRIVATE spredix_options)
spredix_warnings(spredix_make_man)
set(spredix_build_spredix_nl checked)
set(spredix_build_spredix_en checked)
set(spredix_build_spredix_en_fast fast)
set(spredix_man_pages)
# spredix_man_page(PROGRAM LANGUAGE TEMPLATE DESTINATION)
function(spredix_man_page program language template destination)
  set(others ${spredix_programs})
  list(REMOVE_ITEM others ${program})
  list(JOIN others "," others)
  set(page ${spredix_made}/man/${language}/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${spredix_made}/man/${language}
    COMMAND spredix_make_man ${language} ${program} ${spredix_build_${program}} ${template} ${page}
      VERSION=${SPREDIX_VERSION} DATE=${SPREDIX_RELEASE_DATE} SEE_ALSO=${others}
      DATADIR=${CMAKE_INSTALL_FULL_DATADIR} DOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
      "COPYRIGHT=${SPREDIX_COPYRIGHT}" "FONT_COPYRIGHT=${SPREDIX_FONT_COPYRIGHT}"
    COMMAND ${SPREDIX_GZIP} -9 -n -f ${page}
    DEPENDS spredix_make_man ${template}
    COMMENT "Writing the manual page ${language}/${program}.1" VERBATIM)
  install(FILES ${page}.gz DESTINATION ${destination})
  set(spredix_man_pages ${spredix_man_pages} ${page}.gz PARENT_SCOPE)
endfunction()
foreach(program ${spredix_programs})
  spredix_man_page(${program} en ${spredix_packaging_dir}/man/spredix.1.in ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
spredix_man_page(spredix_nl nl ${spredix_packaging_dir}/man/spredix.nl.1.in ${CMAKE_INSTALL_MANDIR}/nl/man1)

# The class server's pages, in both languages, written by hand.
if(TARGET spredix_class)
  foreach(language en nl)
    set(suffix "")
    set(destination ${CMAKE_INSTALL_MANDIR}/man1)
    if(language STREQUAL "nl")
      set(suffix ".nl")
      set(destination ${CMAKE_INSTALL_MANDIR}/nl/man1)
    endif()
    set(VERSION ${SPREDIX_VERSION})
    set(DATE ${SPREDIX_RELEASE_DATE})
    set(page ${spredix_made}/man/${language}/spredix_class.1)
    configure_file(${spredix_packaging_dir}/man/spredix_class${suffix}.1.in ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${SPREDIX_GZIP} -9 -n -k -f ${page}
      DEPENDS ${page}
      COMMENT "Writing the manual page ${language}/spredix_class.1" VERBATIM)
    install(FILES ${page}.gz DESTINATION ${destination})
    list(APPEND spredix_man_pages ${page}.gz)
  endforeach()
endif()

# The documentation folder: the copyright file and the changelog.
set(spredix_docs ${spredix_made}/doc/copyright ${spredix_made}/doc/changelog.gz)
add_custom_command(OUTPUT ${spredix_docs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${spredix_made}/doc
  COMMAND ${CMAKE_COMMAND} -DNEWS=${spredix_news} -DLICENSE=${spredix_licence_file}
    -DFONT_LICENSE=${spredix_font_licence_file} -DCOPYRIGHT_TEMPLATE=${spredix_packaging_dir}/copyright.in
    "-DMAINTAINER=${SPREDIX_PACKAGE_MAINTAINER}" -DHOMEPAGE=${SPREDIX_HOMEPAGE} -DPACKAGE=spredix
    -DGZIP=${SPREDIX_GZIP} -DOUT_DIR=${spredix_made}/doc -P ${spredix_packaging_dir}/make_docs.cmake
  DEPENDS ${spredix_news} ${spredix_licence_file} ${spredix_font_licence_file}
    ${spredix_packaging_dir}/copyright.in ${spredix_packaging_dir}/make_docs.cmake
  COMMENT "Writing the copyright file and the changelog" VERBATIM)
install(FILES ${spredix_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The AppStream data: what software centres show of the programs.
set(METAINFO_ID ${SPREDIX_METAINFO_ID})
set(HOMEPAGE ${SPREDIX_HOMEPAGE})
set(RELEASES "${spredix_release_lines}")
configure_file(${spredix_packaging_dir}/spredix.metainfo.xml.in
  ${spredix_made}/${SPREDIX_METAINFO_ID}.metainfo.xml @ONLY)
install(FILES ${spredix_made}/${SPREDIX_METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

add_custom_target(spredix_package_files ALL DEPENDS ${spredix_icons} ${spredix_man_pages} ${spredix_docs})

# The Debian package. With dpkg-shlibdeps (dpkg-dev) the dependencies come
# from the libraries the programs really link, versions included; without
# it, the list the programs link today.
set(CPACK_PACKAGE_NAME spredix)
set(CPACK_PACKAGE_VERSION ${SPREDIX_VERSION})
set(CPACK_PACKAGE_VENDOR "The SPREDIX developers")
set(CPACK_PACKAGE_CONTACT "${SPREDIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPREDIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SPREDIX_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "teaching program on randomness and the distribution of matter")
set(CPACK_PACKAGE_DESCRIPTION "SPREDIX fills a field of positions at random, or with tosses that keep a
minimum distance followed by a systematic filling-in, draws the filling as
it happens and ends with a page of statistics.
.
It comes as three programs: Dutch and English programs that check their
arithmetic as they run, and an English fast build without those checks.
Each also runs a key script without a window, for lessons prepared in
advance, and many runs of one experiment with a summary, a CSV file and a
chart.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(SPREDIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SPREDIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The window opens SDL's library itself (platform/window/sdl_library.h),
  # so dpkg-shlibdeps does not see it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libspng0, libstdc++6, libgcc-s1, libc6")
endif()
include(CPack)
