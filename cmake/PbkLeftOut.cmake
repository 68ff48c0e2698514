# Tests left out because a tool they need is missing on this machine: each is
# named, with why, in the internal cache entry PBK_LEFT_OUT (a list of
# "NAME: why"), which scripts/test prints a line each, so that a missing tool
# never passes for a passed test. Included by the top-level CMakeLists.txt.

set_property(GLOBAL PROPERTY PBK_LEFT_OUT "")

# pbk_left_out(WHY NAME...): the tests NAME... are not added, for WHY.
function(pbk_left_out why)
  foreach(name IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY PBK_LEFT_OUT "${name}: ${why}")
    message(STATUS "Left out: ${name}: ${why}")
  endforeach()
endfunction()

# Writes the list into the cache; called once every test has been added.
function(pbk_left_out_record)
  get_property(left GLOBAL PROPERTY PBK_LEFT_OUT)
  set(PBK_LEFT_OUT "${left}" CACHE INTERNAL "Tests left out for a missing tool, and why")
endfunction()
