# Warnings are errors in every build.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Werror)

# The portable folders are held to stricter rules as well: no conversion that may change a
# value unless a cast says so, no C-style cast, no cast that drops a qualifier, and format
# strings that the compiler can check.
set(ORVALDIN_STRICT_WARNINGS -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-qual -Wformat=2)

# Puts the stricter warnings on each target named.
function(orvaldin_strict_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${ORVALDIN_STRICT_WARNINGS})
  endforeach()
endfunction()
