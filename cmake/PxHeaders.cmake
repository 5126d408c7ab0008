# What each target may include. Headers are spelled from the repository root
# ("platform/table/table.h"), but the repository root is no target's include directory:
# that would let every target include every header. Instead each target has an include
# root of its own in the build tree, holding links to the headers of its own directories
# only; a target sees those and, through PUBLIC, the headers of the targets it links.
# Including a header of a module one does not depend on fails to compile.
#
#   px_headers(target [PUBLIC dir...] [PRIVATE dir...] [INTERFACE dir...])
#
# dir is a directory relative to the repository root; its *.h and *.inc files (not those
# of its subdirectories) are linked. The lists are globbed again at each build, so a new
# header is seen without touching this file.
function(px_headers target)
  cmake_parse_arguments(H "" "" "PUBLIC;PRIVATE;INTERFACE" ${ARGN})
  foreach(scope PUBLIC PRIVATE INTERFACE)
    if(NOT H_${scope})
      continue()
    endif()
    set(root ${PROJECT_BINARY_DIR}/headers/${target}/${scope})
    foreach(dir ${H_${scope}})
      file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
           ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.inc)
      file(MAKE_DIRECTORY ${root}/${dir})
      foreach(h ${headers})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${h} ${root}/${h} SYMBOLIC)
      endforeach()
    endforeach()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
