# The one version of the project (project(VERSION)), handed to the code and the binaries:
# - px_version.h, generated into the build tree, for the programs (target px_version);
# - the public header's PELMARX_VERSION macros, checked here against the project version;
# - the Windows version resource of pelmarx.dll and upvesk.exe (px_add_version_resource).

configure_file(${PROJECT_SOURCE_DIR}/cmake/px_version.h.in
               ${PROJECT_BINARY_DIR}/generated/px_version.h @ONLY)
add_library(px_version INTERFACE)
target_include_directories(px_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# The public header is installed as it is: its version macros must say the same.
file(READ ${PROJECT_SOURCE_DIR}/include/pelmarx.h px_header)
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "#define PELMARX_VERSION_${part} ([0-9]+)" _ "${px_header}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION_${part})
    message(FATAL_ERROR "include/pelmarx.h: PELMARX_VERSION_${part} is '${CMAKE_MATCH_1}', "
                        "the project's version ${PROJECT_VERSION}")
  endif()
endforeach()
string(REGEX MATCH "#define PELMARX_VERSION \"([^\"]*)\"" _ "${px_header}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/pelmarx.h: PELMARX_VERSION is '${CMAKE_MATCH_1}', "
                      "the project's version ${PROJECT_VERSION}")
endif()
unset(px_header)

# px_add_version_resource(target FILE name DESCRIPTION text TYPE DLL|APP): a VERSIONINFO
# resource (file and product version, Italian description, original file name) and the
# image version in the PE header. Windows builds only.
function(px_add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(V "" "FILE;DESCRIPTION;TYPE" "" ${ARGN})
  set(PX_RC_FILE ${V_FILE})
  set(PX_RC_DESCRIPTION ${V_DESCRIPTION})
  get_filename_component(PX_RC_NAME ${V_FILE} NAME_WE)
  set(PX_RC_FILETYPE VFT_${V_TYPE})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  enable_language(RC)
  target_sources(${target} PRIVATE ${rc})
  # CMake writes the image version from the VERSION property (0.0 when unset). A DLL takes
  # the property; an executable would also be renamed by it (upvesk.exe-1.0 and a link),
  # so its image version goes after CMake's 0.0 on the link line, where the last one wins.
  if(V_TYPE STREQUAL "DLL")
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  else()
    target_link_libraries(${target} PRIVATE
      "-Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR}")
  endif()
endfunction()
