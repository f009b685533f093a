# What `cmake --install` puts in place, and the packages CPack makes of it:
#   Linux:   cpack --config build/CPackConfig.cmake      -> .tar.gz and .deb
#   Windows: cpack --config build-win/CPackConfig.cmake  -> .zip
# The program itself is installed by tool/CMakeLists.txt.
include(GNUInstallDirs)

if(WIN32)
  # The zip holds hitscale.exe (installed at its top), the README and the
  # changelog, and the guides in doc/ that the README links to.
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/CHANGELOG.md" DESTINATION .)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/doc/" DESTINATION doc FILES_MATCHING PATTERN "*.md" PATTERN "*.1")
else()
  # Manual pages go in compressed where gzip is at hand, as Debian wants them.
  find_program(HITSCALE_GZIP gzip)
  set(man_source "${PROJECT_SOURCE_DIR}/doc/hitscale.1")
  if(HITSCALE_GZIP)
    set(man_page "${PROJECT_BINARY_DIR}/man/hitscale.1.gz")
    add_custom_command(OUTPUT "${man_page}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${man_source}" "${PROJECT_BINARY_DIR}/man/hitscale.1"
      COMMAND "${HITSCALE_GZIP}" -9nf "${PROJECT_BINARY_DIR}/man/hitscale.1"
      DEPENDS "${man_source}"
      COMMENT "Compressing the manual page"
      VERBATIM)
    add_custom_target(hitscale_man ALL DEPENDS "${man_page}")
  else()
    set(man_page "${man_source}")
  endif()
  install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

set(CPACK_PACKAGE_NAME hitscale)
set(CPACK_PACKAGE_VENDOR "hitscale")
set(CPACK_PACKAGE_CONTACT "hitscale maintainers <maintainers@users.noreply.c-seed-0f1f10ea.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "hitscale multiplies the damage of fighting-game characters by a factor.\n"
  "Given a state file (.cns or .zss), a character's .def or a game's roster\n"
  "(select.def), it scales the damage of every HitDef and LifeAdd (with -a\n"
  "also projectiles, throws and the other controllers that deal damage),\n"
  "shows each change, and on request writes back only the lines that\n"
  "changed, each save whole or not at all.\n"
  "A balance file states factors per character and move class, applied to\n"
  "kept originals, so that a rerun changes nothing and an undo is exact; a\n"
  "balance page shows each character's damage before and after.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "hitscale-${PROJECT_VERSION}-win64")
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME "hitscale-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The package's dependencies come from the libraries the program links,
  # where dpkg-shlibdeps (Debian: dpkg-dev) can tell them.
  find_program(HITSCALE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(HITSCALE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()

include(CPack)
