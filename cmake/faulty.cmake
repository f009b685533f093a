# hitscale_faulty: the program built from hitscale's own sources, options
# and libraries, but against hitscale_files_faulty and textparser_faulty,
# the files room and the text parser with their seams compiled in
# (HITSCALE_FAULT_SEAM, see files/file_seam.h and textparser/seam.h), so
# that tests can make any call of a save, or any rewrite of a value, fail.
# A test build only: never installed, and hitscale itself has no trace of
# the seams.

# Makes `copy` (kind EXECUTABLE or STATIC) from the sources and build
# properties of `original`, with each library named in `swap` (pairs: old,
# new) replaced by its counterpart.
function(hitscale_copy_target copy kind original)
  get_target_property(dir ${original} SOURCE_DIR)
  get_target_property(sources ${original} SOURCES)
  set(paths "")
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}")
      list(APPEND paths "${source}")
    else()
      list(APPEND paths "${dir}/${source}")
    endif()
  endforeach()
  if(kind STREQUAL "EXECUTABLE")
    add_executable(${copy} ${paths})
  else()
    add_library(${copy} STATIC ${paths})
  endif()
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                   LINK_OPTIONS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${original} ${property})
    if(NOT value)
      continue()
    endif()
    set(pairs ${ARGN})
    while(pairs)
      list(POP_FRONT pairs old new)
      # A private link of a static library shows as $<LINK_ONLY:NAME>.
      list(TRANSFORM value REPLACE "^${old}$" "${new}")
      list(TRANSFORM value REPLACE "^\\$<LINK_ONLY:${old}>$" "$<LINK_ONLY:${new}>")
    endwhile()
    set_property(TARGET ${copy} PROPERTY ${property} "${value}")
  endforeach()
endfunction()

hitscale_copy_target(hitscale_files_faulty STATIC hitscale_files)
target_compile_definitions(hitscale_files_faulty PRIVATE HITSCALE_FAULT_SEAM)
hitscale_copy_target(textparser_faulty STATIC textparser hitscale_files hitscale_files_faulty)
target_compile_definitions(textparser_faulty PRIVATE HITSCALE_FAULT_SEAM)
# Each stage of the tool that reaches the parser, copied in turn with the
# copies of the stages below it; the stages are built with the seam's kill
# steps too (HITSCALE_KILL_AT, files/file_seam.h).
set(swaps textparser textparser_faulty hitscale_files hitscale_files_faulty)
foreach(stage hitscale_terminal hitscale_formats hitscale_report hitscale_rules hitscale_plan hitscale_run hitscale_cli)
  hitscale_copy_target(${stage}_faulty STATIC ${stage} ${swaps})
  target_compile_definitions(${stage}_faulty PRIVATE HITSCALE_FAULT_SEAM)
  list(APPEND swaps ${stage} ${stage}_faulty)
endforeach()
hitscale_copy_target(hitscale_faulty EXECUTABLE hitscale ${swaps})
target_compile_definitions(hitscale_faulty PRIVATE HITSCALE_FAULT_SEAM)
# Beside hitscale, where the tests look for it.
get_target_property(hitscale_dir hitscale RUNTIME_OUTPUT_DIRECTORY)
set_target_properties(hitscale_faulty PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${hitscale_dir}")
