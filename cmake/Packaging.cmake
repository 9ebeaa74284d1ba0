# SPDX-License-Identifier: MIT
# Install rules for the three programs with their desktop entries, icon and
# manual pages, and the Debian package (cpack -G DEB).
#   cmake --install BUILD --prefix /usr/local
#   cpack -G DEB --config BUILD/CPackConfig.cmake
include(GNUInstallDirs)

set(SPREDIX_VERSION ${PROJECT_VERSION})  # project() in the top CMakeLists.txt
set(spredix_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(spredix_programs spredix_nl spredix_en spredix_en_fast)
set(spredix_kind_spredix_nl "Dutch texts, checked build")
set(spredix_kind_spredix_en "English texts, checked build")
set(spredix_kind_spredix_en_fast "English texts, fast build")

install(TARGETS ${spredix_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program ${spredix_programs})
  install(FILES ${spredix_packaging_dir}/${program}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

# The icon, drawn at build time by tools/make_icon.cpp in the program's own
# palette.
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

# One manual page per program, around the text of its own --help.
set(spredix_man_pages)
foreach(program ${spredix_programs})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.6)
  set(others ${spredix_programs})
  list(REMOVE_ITEM others ${program})
  list(JOIN others " " others)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DPROGRAM_NAME=${program}
      "-DPROGRAM_KIND=${spredix_kind_${program}}" "-DOTHERS=${others}"
      -DSPREDIX_VERSION=${SPREDIX_VERSION} -DTEMPLATE=${spredix_packaging_dir}/spredix.6.in
      -DOUTPUT=${page} -P ${spredix_packaging_dir}/make_man.cmake
    DEPENDS ${program} ${spredix_packaging_dir}/spredix.6.in ${spredix_packaging_dir}/make_man.cmake
    COMMENT "Writing the manual page ${program}.6" VERBATIM)
  list(APPEND spredix_man_pages ${page})
endforeach()
install(FILES ${spredix_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
add_custom_target(spredix_package_files ALL DEPENDS ${spredix_icons} ${spredix_man_pages})

# The Debian package. With dpkg-shlibdeps (dpkg-dev) the dependencies come
# from the libraries the programs really link, versions included; without
# it, the list the programs link today.
set(CPACK_PACKAGE_NAME spredix)
set(CPACK_PACKAGE_VERSION ${SPREDIX_VERSION})
set(CPACK_PACKAGE_VENDOR "SPREDIX")
set(CPACK_PACKAGE_CONTACT "SPREDIX developers <spredix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "teaching program on randomness and the distribution of matter in space")
set(CPACK_PACKAGE_DESCRIPTION "A field of positions filled at random, or with tosses that keep a
minimum distance followed by a systematic filling-in, drawn as it happens
and ending with a page of statistics. Dutch and English programs, and an
English fast build.")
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
