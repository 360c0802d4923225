# SPDX-License-Identifier: GPL-2.0-or-later
# Every text of the sources that goes through the translations has its German one in po/de.po
# (none missing, none left fuzzy), and po/de.po compiles with its format strings checked.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/platform/*.cpp
  ${SOURCE_DIR}/src/platform/*.h)
execute_process(COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword=Tr
  --keyword=TrMark -o ${OUTPUT} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
execute_process(COMMAND ${MSGCMP} ${SOURCE_DIR}/po/de.po ${OUTPUT} RESULT_VARIABLE compared)
if(NOT compared EQUAL 0)
  message(FATAL_ERROR "po/de.po lacks the texts above: build the target fqm_pot, translate them")
endif()
execute_process(COMMAND ${MSGFMT} --check -o /dev/null ${SOURCE_DIR}/po/de.po
  RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "po/de.po does not compile")
endif()
