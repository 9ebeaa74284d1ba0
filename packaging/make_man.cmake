# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=PATH -DPROGRAM_NAME=NAME -DPROGRAM_KIND=TEXT -DOTHERS="NAME..."
#       -DSPREDIX_VERSION=V -DTEMPLATE=spredix.6.in -DOUTPUT=NAME.6 -P make_man.cmake
# Writes the manual page of one program around the text of its --help, so
# that the two never disagree.
execute_process(COMMAND "${PROGRAM}" --help
  OUTPUT_VARIABLE HELP_TEXT RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with ${status}")
endif()
string(STRIP "${HELP_TEXT}" HELP_TEXT)
# Plain text to troff: a backslash is \e, a minus is \- (so that options
# copied from the page still work), and a line that would start a request
# gets the zero-width \& in front.
string(REPLACE "\\" "\\e" HELP_TEXT "${HELP_TEXT}")
string(REPLACE "-" "\\-" HELP_TEXT "${HELP_TEXT}")
set(HELP_TEXT "\n${HELP_TEXT}")
string(REPLACE "\n." "\n\\&." HELP_TEXT "${HELP_TEXT}")
string(REPLACE "\n'" "\n\\&'" HELP_TEXT "${HELP_TEXT}")
string(SUBSTRING "${HELP_TEXT}" 1 -1 HELP_TEXT)
string(TOUPPER "${PROGRAM_NAME}" PROGRAM_NAME_UPPER)
separate_arguments(OTHERS)
list(TRANSFORM OTHERS REPLACE "(.+)" ".BR \\1 (6)")
list(JOIN OTHERS ",\n" SEE_ALSO)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
