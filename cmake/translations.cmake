# SPDX-License-Identifier: GPL-2.0-or-later
# The stand-in's translations: po/LANG.po compiled by msgfmt into the build's locale folder
# (LANG/LC_MESSAGES/fqm.mo, where the program in the build tree finds them), installed under the
# locale folder of the package, and on Windows compiled into the program. The target fqm_pot
# makes po/fqm.pot anew from the sources and merges it into each po/LANG.po (texts no longer
# in the sources go).
find_program(FQM_MSGFMT msgfmt REQUIRED)
find_program(FQM_XGETTEXT xgettext)
find_program(FQM_MSGMERGE msgmerge)
find_program(FQM_MSGATTRIB msgattrib)
set(FQM_LANGUAGES de)
set(FQM_LOCALE_DIR ${PROJECT_BINARY_DIR}/locale)
set(FQM_CATALOGS)
foreach(language ${FQM_LANGUAGES})
  set(catalog ${FQM_LOCALE_DIR}/${language}/LC_MESSAGES/fqm.mo)
  add_custom_command(
    OUTPUT ${catalog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FQM_LOCALE_DIR}/${language}/LC_MESSAGES
    COMMAND ${FQM_MSGFMT} --check -o ${catalog} ${PROJECT_SOURCE_DIR}/po/${language}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
    COMMENT "Compiling the ${language} catalog"
    VERBATIM)
  list(APPEND FQM_CATALOGS ${catalog})
  if(NOT WIN32)
    install(FILES ${catalog} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  endif()
endforeach()
add_custom_target(fqm_catalogs ALL DEPENDS ${FQM_CATALOGS})

if(WIN32)
  # The German catalog's bytes as an array in the program.
  set(FQM_GERMAN_CATALOG_SOURCE ${PROJECT_BINARY_DIR}/generated/catalog_de.cpp)
  add_custom_command(
    OUTPUT ${FQM_GERMAN_CATALOG_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${FQM_LOCALE_DIR}/de/LC_MESSAGES/fqm.mo
      -DOUTPUT=${FQM_GERMAN_CATALOG_SOURCE} -DNAME=kFqmGermanCatalog
      -P ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${FQM_LOCALE_DIR}/de/LC_MESSAGES/fqm.mo ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    VERBATIM)
endif()

if(FQM_XGETTEXT AND FQM_MSGMERGE AND FQM_MSGATTRIB)
  file(GLOB_RECURSE FQM_TRANSLATED_SOURCES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/platform/*.cpp ${PROJECT_SOURCE_DIR}/src/platform/*.h)
  list(SORT FQM_TRANSLATED_SOURCES)
  set(FQM_XGETTEXT_ARGUMENTS --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrMark --add-comments=TRANSLATORS:
    --package-name=fqm --package-version=${PROJECT_VERSION} --sort-by-file --no-wrap)
  set(FQM_POT_COMMANDS COMMAND ${FQM_XGETTEXT} ${FQM_XGETTEXT_ARGUMENTS} -o po/fqm.pot
    ${FQM_TRANSLATED_SOURCES})
  foreach(language ${FQM_LANGUAGES})
    list(APPEND FQM_POT_COMMANDS COMMAND ${FQM_MSGMERGE} --quiet --update --backup=none --no-wrap
      po/${language}.po po/fqm.pot
      COMMAND ${FQM_MSGATTRIB} --no-obsolete --no-wrap -o po/${language}.po po/${language}.po)
  endforeach()
  add_custom_target(fqm_pot ${FQM_POT_COMMANDS} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
endif()
