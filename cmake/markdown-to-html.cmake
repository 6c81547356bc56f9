# Turns a Markdown document into one self-contained HTML page, for the Windows zip: a double
# click opens it in the browser, which shows Cyrillic, headings and lists as they are meant,
# where Notepad would show a UTF-8 Markdown file with LF line ends poorly. Knows the Markdown
# that the project's documents use: # and ## headings, paragraphs, "- " and "1. " lists with
# indented continuation lines, code blocks indented by four spaces, **bold** and `code`.
# A file that is no Markdown (the licence) is shown as it stands, in a <pre> block.
#   cmake -DINPUT=guide.md -DOUTPUT=guide.html [-DPLAIN=ON] -DLANGUAGE=ru -P markdown-to-html.cmake
cmake_minimum_required(VERSION 3.20)

foreach(required INPUT OUTPUT LANGUAGE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "markdown-to-html: ${required} is not set")
  endif()
endforeach()

file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "&" "&amp;" text "${text}")
string(REPLACE "<" "&lt;" text "${text}")
string(REPLACE ">" "&gt;" text "${text}")
# CMake lists split at ";" and treat brackets specially; they travel as stand-ins.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open_bracket}" text "${text}")
string(REPLACE "]" "${close_bracket}" text "${text}")

set(html "")
set(title "")

if(PLAIN)
  string(REGEX MATCH "^[^\n]*" title "${text}")
  set(html "<pre>${text}</pre>\n")
else()
  set(block "")       # the text of the paragraph or list item being read
  set(block_tag "")   # p or li
  set(list_tag "")    # ul or ol while a list is open
  set(in_code OFF)

  macro(close_block)
    if(NOT block_tag STREQUAL "")
      string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "<strong>\\1</strong>" block "${block}")
      string(REGEX REPLACE "`([^`]+)`" "<code>\\1</code>" block "${block}")
      string(APPEND html "<${block_tag}>${block}</${block_tag}>\n")
      set(block "")
      set(block_tag "")
    endif()
  endmacro()
  macro(close_list)
    close_block()
    if(NOT list_tag STREQUAL "")
      string(APPEND html "</${list_tag}>\n")
      set(list_tag "")
    endif()
  endmacro()
  macro(close_code)
    if(in_code)
      string(APPEND html "</pre>\n")
      set(in_code OFF)
    endif()
  endmacro()
  macro(open_item tag item)
    close_block()
    if(NOT list_tag STREQUAL "${tag}")
      close_list()
      string(APPEND html "<${tag}>\n")
      set(list_tag ${tag})
    endif()
    set(block_tag li)
    set(block "${item}")
  endmacro()

  string(REPLACE "\n" ";" lines "${text}")
  set(after_blank ON)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*$")
      close_block()
      set(after_blank ON)
      continue()
    endif()
    if(line MATCHES "^    (.*)$" AND (in_code OR (after_blank AND block_tag STREQUAL "")))
      close_list()
      if(NOT in_code)
        string(APPEND html "<pre>")
        set(in_code ON)
      endif()
      string(APPEND html "${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^(#+) (.*)$")
      close_code()
      close_list()
      string(LENGTH "${CMAKE_MATCH_1}" level)
      string(APPEND html "<h${level}>${CMAKE_MATCH_2}</h${level}>\n")
      if(title STREQUAL "")
        set(title "${CMAKE_MATCH_2}")
      endif()
    elseif(line MATCHES "^- (.*)$")
      close_code()
      open_item(ul "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[0-9]+\\. (.*)$")
      close_code()
      open_item(ol "${CMAKE_MATCH_1}")
    elseif(NOT block_tag STREQUAL "" AND NOT after_blank)
      string(STRIP "${line}" line)
      string(APPEND block "\n${line}")
    else()
      close_code()
      # A paragraph that does not continue a list item ends the list.
      if(NOT line MATCHES "^ ")
        close_list()
      endif()
      close_block()
      string(STRIP "${line}" line)
      set(block_tag p)
      set(block "${line}")
    endif()
    set(after_blank OFF)
  endforeach()
  close_code()
  close_list()
endif()

string(REPLACE "${semicolon}" ";" html "${html}")
string(REPLACE "${open_bracket}" "[" html "${html}")
string(REPLACE "${close_bracket}" "]" html "${html}")
string(REPLACE "${semicolon}" ";" title "${title}")
string(REGEX REPLACE "\\*\\*|`" "" title "${title}")

file(WRITE "${OUTPUT}" "<!DOCTYPE html>
<html lang=\"${LANGUAGE}\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
body { max-width: 46em; margin: 2em auto; padding: 0 1em; font: 16px/1.5 \"Segoe UI\", sans-serif; color: #222; }
h1 { font-size: 1.6em; } h2 { font-size: 1.25em; margin-top: 1.6em; }
code, pre { font-family: Consolas, monospace; background: #f3f3f3; }
pre { padding: 0.5em 0.8em; white-space: pre-wrap; }
li { margin: 0.3em 0; }
</style>
</head>
<body>
${html}</body>
</html>
")
