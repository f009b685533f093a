# hitscale_warnings: an interface target that turns on the compiler's warnings
# for whatever links it.
add_library(hitscale_warnings INTERFACE)
if(MSVC)
  target_compile_options(hitscale_warnings INTERFACE /W4 $<$<BOOL:${HITSCALE_WERROR}>:/WX>)
else()
  target_compile_options(hitscale_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                     $<$<BOOL:${HITSCALE_WERROR}>:-Werror>)
endif()
