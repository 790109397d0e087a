# Packs one of the reader's parts, MODULE, as OUT_DIR/NAME.xz: MODULE
# stripped and without its section headers (kept as OUT_DIR/NAME.so),
# packed by PACK.
# With CORE (an archive of the core) and EXPORTS (a prefix), also writes
# what the part that carries the core must export to MODULE:
#   EXPORTS.map  a version script: ENTRY and the core's functions and data
#                that MODULE leaves undefined, everything else local
#   EXPORTS.ld   the same core names as a linker script of EXTERN lines, so
#                that they are linked in from CORE even when nothing else
#                there calls them
# A name MODULE leaves undefined is the core's when CORE defines it; the
# rest come from the shared libraries MODULE names.
foreach(var MODULE NAME NM STRIP DROP_SECTION_HEADERS PACK OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack-part.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${STRIP}" --strip-all -o "${OUT_DIR}/${NAME}.so" "${MODULE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} part: ${STRIP} failed on ${MODULE}")
endif()
execute_process(COMMAND "${DROP_SECTION_HEADERS}" "${OUT_DIR}/${NAME}.so" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} part: ${DROP_SECTION_HEADERS} failed on ${OUT_DIR}/${NAME}.so")
endif()
execute_process(COMMAND "${PACK}" "${OUT_DIR}/${NAME}.so" "${OUT_DIR}/${NAME}.xz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} part: ${PACK} failed on ${OUT_DIR}/${NAME}.so")
endif()
file(SIZE "${OUT_DIR}/${NAME}.so" so_size)
file(SIZE "${OUT_DIR}/${NAME}.xz" z_size)
message(STATUS "${NAME} part: ${so_size} bytes, ${z_size} packed")
if(NOT DEFINED CORE)
  return()
endif()
execute_process(COMMAND "${NM}" -D --undefined-only -P "${MODULE}"
                OUTPUT_VARIABLE undefined_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} part: ${NM} failed on ${MODULE}")
endif()
execute_process(COMMAND "${NM}" -g --defined-only -P "${CORE}"
                OUTPUT_VARIABLE defined_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} part: ${NM} failed on ${CORE}")
endif()

# nm -P prints "name type [value size]"; an archive's member lines end in ":".
function(symbol_names text out)
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) [A-Za-z]( |$)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
symbol_names("${undefined_out}" undefined)
symbol_names("${defined_out}" defined)
# Names carrying a version (name@VERSION) come from shared libraries.
list(FILTER undefined EXCLUDE REGEX "@")
set(exports)
foreach(name IN LISTS undefined)
  list(FIND defined "${name}" at)
  if(at GREATER -1)
    list(APPEND exports "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exports)
list(SORT exports)

set(map_text "{\n  global:\n    ${ENTRY};\n")
set(ld_text "")
foreach(name IN LISTS exports)
  string(APPEND map_text "    ${name};\n")
  string(APPEND ld_text "EXTERN(${name})\n")
endforeach()
string(APPEND map_text "  local: *;\n};\n")
# Written only when they change, so that the part that exports them is not
# linked again for nothing.
file(CONFIGURE OUTPUT "${EXPORTS}.map" CONTENT "${map_text}" @ONLY)
file(CONFIGURE OUTPUT "${EXPORTS}.ld" CONTENT "${ld_text}" @ONLY)
list(LENGTH exports export_count)
message(STATUS "${NAME} part: ${export_count} names of the core exported to it")
