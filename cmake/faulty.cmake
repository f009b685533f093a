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
      list(TRANSFORM value REPLACE "^${old}$" "${new}")
    endwhile()
    set_property(TARGET ${copy} PROPERTY ${property} "${value}")
  endforeach()
endfunction()

hitscale_copy_target(hitscale_files_faulty STATIC hitscale_files)
target_compile_definitions(hitscale_files_faulty PRIVATE HITSCALE_FAULT_SEAM)
hitscale_copy_target(textparser_faulty STATIC textparser hitscale_files hitscale_files_faulty)
target_compile_definitions(textparser_faulty PRIVATE HITSCALE_FAULT_SEAM)
hitscale_copy_target(hitscale_rules_faulty STATIC hitscale_rules textparser textparser_faulty hitscale_files
                     hitscale_files_faulty)
target_compile_definitions(hitscale_rules_faulty PRIVATE HITSCALE_FAULT_SEAM)
hitscale_copy_target(hitscale_faulty EXECUTABLE hitscale textparser textparser_faulty hitscale_rules
                     hitscale_rules_faulty hitscale_files hitscale_files_faulty)
target_compile_definitions(hitscale_faulty PRIVATE HITSCALE_FAULT_SEAM)
# Beside hitscale, where the tests look for it.
get_target_property(hitscale_dir hitscale BINARY_DIR)
set_target_properties(hitscale_faulty PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${hitscale_dir}")
