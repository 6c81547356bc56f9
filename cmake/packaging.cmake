# Install rules and the packages made from them with CPack:
#   Linux:   cpack -G DEB  gives docsplitter_<version>_amd64.deb (FHS layout under /usr)
#   Windows: cpack -G ZIP  gives docsplitter-<version>-windows-x64.zip (everything in one folder)
# scripts/package.sh makes both into dist/.

set(DOCSPLITTER_MAINTAINER "The docsplitter developers <docsplitter@example.org>"
  CACHE STRING "Maintainer named in the packages: Name <address>")

set(packaging_source ${PROJECT_SOURCE_DIR})
set(packaging_binary ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME docsplitter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The docsplitter developers")
set(CPACK_PACKAGE_CONTACT "${DOCSPLITTER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "splits a text export into one file per document")
set(CPACK_RESOURCE_FILE_LICENSE ${packaging_source}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The zip: the programs, the licence and the Russian guide side by side in one folder, which
  # the user unpacks next to the exports (the window lists its current directory).
  install(TARGETS docsplitter-cli RUNTIME DESTINATION .)
  if(TARGET docsplitter)
    install(TARGETS docsplitter RUNTIME DESTINATION .)
  endif()
  # The guide and the licence as HTML pages, which a double click opens in the browser. No
  # *.txt: the window, started in the unpacked folder, would list the zip's own files as exports.
  set(pages)
  foreach(page IN ITEMS "docs/ru/guide.md|guide-ru.html|ru|OFF" "LICENSE|LICENSE.html|en|ON")
    string(REPLACE "|" ";" page "${page}")
    list(GET page 0 source)
    list(GET page 1 name)
    list(GET page 2 language)
    list(GET page 3 plain)
    add_custom_command(OUTPUT ${packaging_binary}/${name}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${packaging_source}/${source} -DOUTPUT=${packaging_binary}/${name}
        -DLANGUAGE=${language} -DPLAIN=${plain} -P ${packaging_source}/cmake/markdown-to-html.cmake
      DEPENDS ${packaging_source}/${source} ${packaging_source}/cmake/markdown-to-html.cmake VERBATIM)
    list(APPEND pages ${packaging_binary}/${name})
  endforeach()
  add_custom_target(packaging-pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME docsplitter-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
find_program(DOCSPLITTER_GZIP gzip REQUIRED)

install(TARGETS docsplitter-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET docsplitter)
  install(TARGETS docsplitter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging_source}/data/docsplitter.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${packaging_source}/data/org.docsplitter.docsplitter.metainfo.xml
    ${packaging_binary}/org.docsplitter.docsplitter.metainfo.xml @ONLY)
  install(FILES ${packaging_binary}/org.docsplitter.docsplitter.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${packaging_source}/data/icons/docsplitter.svg DESTINATION ${icons}/scalable/apps)
  install(FILES ${packaging_source}/data/icons/docsplitter.png DESTINATION ${icons}/256x256/apps)
  foreach(size 16 32 48 64 128)
    install(FILES ${packaging_source}/data/icons/docsplitter-${size}.png
      DESTINATION ${icons}/${size}x${size}/apps RENAME docsplitter.png)
  endforeach()
endif()

# Debian keeps manual pages, the changelog and long documents compressed; gzip -n leaves the
# time stamp out, so that the same sources give the same package.
configure_file(${packaging_source}/data/changelog.in ${packaging_binary}/changelog @ONLY)
set(compressed)
foreach(source IN ITEMS ${packaging_source}/man/docsplitter-cli.1 ${packaging_source}/man/docsplitter.1
    ${packaging_source}/README.md ${packaging_binary}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${packaging_binary}/${name}.gz
    COMMAND ${DOCSPLITTER_GZIP} -9n -c ${source} > ${packaging_binary}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${packaging_binary}/${name}.gz)
endforeach()
add_custom_target(packaging-files ALL DEPENDS ${compressed})

install(FILES ${packaging_binary}/docsplitter-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET docsplitter)
  install(FILES ${packaging_binary}/docsplitter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The licence as Debian's copyright file, in its machine-readable format; read when CMake
# configures, so an edit of the licence configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_source}/LICENSE)
file(READ ${packaging_source}/LICENSE licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${packaging_binary}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: docsplitter\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the docsplitter developers\n"
  "License: Expat\n"
  " ${licence}\n")
install(FILES ${packaging_binary}/copyright ${packaging_binary}/changelog.gz
  ${packaging_binary}/README.md.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${packaging_source}/docs/ru/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/ru)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[docsplitter cuts one large plain-text export (Windows-1251, UTF-8 or UTF-16,
Cyrillic) that holds many documents one after another into one file per
document, named after the document's title. A small window lists the text files of a folder:
pick one and press the button. docsplitter-cli does the same from a shell.
Files that exist already are never overwritten.

Программа разбивает один большой текстовый файл выгрузки в кодировке
Windows-1251, UTF-8 или UTF-16, в котором подряд записано много документов,
на отдельные файлы, по одному на документ, с названием документа в имени файла. Окно
показывает текстовые файлы папки: выберите файл и нажмите кнопку.
Уже существующие файлы никогда не перезаписываются.]=])
include(CPack)
