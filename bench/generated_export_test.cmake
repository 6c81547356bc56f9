# Generates small exports, splits each with docsplitter-cli in a directory of its own, and
# checks the fragments: their number, that each took its final name (the preamble's is ".txt"),
# and that together they hold every byte of the export (which ends in CR LF, so nothing is
# added or lost).

cmake_minimum_required(VERSION 3.25)

function(check_split name fragments_expected)
  set(dir "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${GENERATOR}" ${ARGN} "${dir}/export.bin" RESULT_VARIABLE generated)
  if(NOT generated EQUAL 0)
    message(FATAL_ERROR "${name}: generate-export ended with ${generated}")
  endif()
  execute_process(COMMAND "${SPLITTER}" export.bin WORKING_DIRECTORY "${dir}"
    RESULT_VARIABLE split ERROR_VARIABLE errors)
  if(NOT split EQUAL 0)
    message(FATAL_ERROR "${name}: docsplitter-cli ended with ${split}: ${errors}")
  endif()
  file(GLOB fragments LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*.txt" "${dir}/.txt")
  list(REMOVE_DUPLICATES fragments)
  list(LENGTH fragments count)
  if(NOT count EQUAL fragments_expected)
    message(FATAL_ERROR "${name}: ${count} fragments, expected ${fragments_expected}")
  endif()
  if(NOT ".txt" IN_LIST fragments)
    message(FATAL_ERROR "${name}: the preamble's fragment is not named \".txt\"")
  endif()
  # Every document has a title, so fragment N is named "N<title>.txt": a missed title marker
  # would repeat the number of the name before it, a missed date marker leave one out.
  set(numbers "")
  foreach(fragment IN LISTS fragments)
    if(fragment MATCHES "^output[0-9]+\\.txt$")
      message(FATAL_ERROR "${name}: ${fragment} kept its working name")
    endif()
    if(NOT fragment STREQUAL ".txt")
      string(REGEX MATCH "^[0-9]+" number "${fragment}")
      list(APPEND numbers "${number}")
    endif()
  endforeach()
  list(SORT numbers COMPARE NATURAL)
  set(expected_numbers "")
  if(fragments_expected GREATER 1)
    foreach(number RANGE 2 ${fragments_expected})
      list(APPEND expected_numbers ${number})
    endforeach()
  endif()
  if(NOT numbers STREQUAL expected_numbers)
    message(FATAL_ERROR "${name}: fragments numbered ${numbers}, expected ${expected_numbers}")
  endif()
  set(total 0)
  foreach(fragment IN LISTS fragments)
    file(SIZE "${dir}/${fragment}" size)
    math(EXPR total "${total} + ${size}")
  endforeach()
  file(SIZE "${dir}/export.bin" source_size)
  if(NOT total EQUAL source_size)
    message(FATAL_ERROR "${name}: the fragments hold ${total} bytes, the export ${source_size}")
  endif()
  file(REMOVE_RECURSE "${dir}")
endfunction()

# One fragment per document and one for the preamble. The large export spans several fills of
# the reader's buffer, so that lines and markers meet its edges.
check_split(large_documents 301 --seed 7 --bytes 5000000 --documents 300)
check_split(small_documents 301 --seed 8 --bytes 60000 --documents 300)
# No title ends with a source line: each runs on to the next date-marker line, which still
# begins the next document.
check_split(title_without_end 31 --seed 9 --bytes 3000000 --documents 30 --no-source-marker)
