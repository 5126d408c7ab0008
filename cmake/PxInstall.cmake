# What `cmake --install` puts in place, in the usual layout (GNUInstallDirs):
#   bin/                the updater upvesk, the support tool pxdata, the host simulator
#                       hostsim; on Windows also pelmarx.dll
#   lib/                libpelmarx.so; on Windows the import library libpelmarx.dll.a and the
#                       export list pelmarx.def
#   include/            pelmarx.h
#   share/doc/pelmarx/  README, CHANGELOG, LICENSE, the reference pages, the host examples
install(TARGETS pelmarx
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/library/frame/pelmarx.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/pelmarx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS upvesk pxdata hostsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        PATTERN "release-README.md" EXCLUDE)
