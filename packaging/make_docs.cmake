# SPDX-License-Identifier: MIT
# cmake -DNEWS=NEWS -DLICENSE=LICENSE -DFONT_LICENSE=FONT-LICENSE.txt
#       -DCOPYRIGHT_TEMPLATE=copyright.in -DMAINTAINER="Name <mail>"
#       -DHOMEPAGE=URL -DPACKAGE=spredix -DGZIP=gzip -DOUT_DIR=DIR -P make_docs.cmake
# Writes what Debian asks of a package's documentation folder: DIR/copyright
# in the machine-readable format, with the licences of the program and of
# its font, and DIR/changelog.gz, the project's NEWS as a Debian changelog
# (compressed without a name or time, so that a build is reproducible).

# Calls `function(LINE)` with each line of `text` in turn (lines may hold
# semicolons, so they are never a list).
macro(for_each_line text function)
  set(rest "${text}")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${rest}" ${end} -1 rest)
    endif()
    cmake_language(CALL ${function} "${line}")
  endwhile()
endmacro()

# ---- copyright ----

# The text of a licence as a paragraph of the copyright file: each line
# indented by a blank, an empty line as " .".
function(add_licence_line line)
  if(line STREQUAL "")
    string(APPEND licence " .\n")
  else()
    string(APPEND licence " ${line}\n")
  endif()
  set(licence "${licence}" PARENT_SCOPE)
endfunction()

# The copyright line of a licence file, and its text from the first line
# matching `start` on.
function(read_licence file start copyright_var text_var)
  file(READ "${file}" text)
  string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]*[^,\n])" line "\n${text}")
  if(NOT line)
    message(FATAL_ERROR "${file}: no copyright line")
  endif()
  set(${copyright_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(FIND "${text}" "${start}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: no \"${start}\"")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(STRIP "${text}" text)
  set(licence "")
  for_each_line("${text}" add_licence_line)
  string(REGEX REPLACE "\n$" "" licence "${licence}")
  set(${text_var} "${licence}" PARENT_SCOPE)
endfunction()

read_licence("${LICENSE}" "Permission is hereby granted" COPYRIGHT LICENSE_TEXT)
read_licence("${FONT_LICENSE}" "SIL OPEN FONT LICENSE Version 1.1" FONT_COPYRIGHT FONT_LICENSE_TEXT)
configure_file("${COPYRIGHT_TEMPLATE}" "${OUT_DIR}/copyright" @ONLY)

# ---- changelog ----

set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(day_names Sun Mon Tue Wed Thu Fri Sat)
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)

# "YYYY-MM-DD" as RFC 2822 has it at midnight UTC, the weekday included.
function(rfc2822_date iso out_var)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${iso}")
  if(NOT matched)
    message(FATAL_ERROR "NEWS: \"${iso}\" is not a date YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  math(EXPR month_index "${month} - 1")
  list(GET month_names ${month_index} month_name)
  list(GET month_offsets ${month_index} offset)
  # Sakamoto's weekday, 0 for Sunday.
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET day_names ${weekday} day_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out_var} "${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Each "SPREDIX VERSION (DATE)" heading starts an entry, its lines are the
# entry's; the entry ends with the maintainer's line.
function(add_news_line line)
  if(line MATCHES "^SPREDIX ([^ ]+) \\(([^)]+)\\)$")
    if(NOT changelog STREQUAL "")
      string(APPEND changelog "\n -- ${MAINTAINER}  ${entry_date}\n\n")
    endif()
    rfc2822_date("${CMAKE_MATCH_2}" date)
    set(entry_date "${date}" PARENT_SCOPE)
    string(APPEND changelog "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n")
    set(blank_lines 1)
  elseif(line MATCHES "^[ ]*$")
    math(EXPR blank_lines "${blank_lines} + 1")
  elseif(changelog STREQUAL "")
    message(FATAL_ERROR "NEWS: a line before the first heading \"SPREDIX VERSION (YYYY-MM-DD)\": ${line}")
  else()
    if(blank_lines GREATER 0)
      string(APPEND changelog "\n")
    endif()
    string(APPEND changelog "${line}\n")
    set(blank_lines 0)
  endif()
  set(changelog "${changelog}" PARENT_SCOPE)
  set(blank_lines ${blank_lines} PARENT_SCOPE)
endfunction()

file(READ "${NEWS}" news)
set(changelog "")
set(blank_lines 0)
set(entry_date "")
for_each_line("${news}" add_news_line)
if(changelog STREQUAL "")
  message(FATAL_ERROR "NEWS: no heading \"SPREDIX VERSION (YYYY-MM-DD)\"")
endif()
string(APPEND changelog "\n -- ${MAINTAINER}  ${entry_date}\n")
file(WRITE "${OUT_DIR}/changelog" "${changelog}")
execute_process(COMMAND "${GZIP}" -9 -n -c "${OUT_DIR}/changelog" OUTPUT_FILE "${OUT_DIR}/changelog.gz"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GZIP} ended with ${status}")
endif()
