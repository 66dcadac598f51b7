# Build-time generation of the routing topographies from their descriptions.
#
#   vq_generate_topographies(
#     NAME         <custom target to create>
#     DESCRIPTIONS <dir with *.yaml, one topography per file>
#     MAPS         <dir of the register-map descriptions the handles are checked against>
#     PREFIX       <include prefix: the headers land in generated/PREFIX/>)
#
# One header per description (named after the topography's namespace) with
# the compressed graph and components, their inflated sizes and the
# component table. A description that fails a check fails the build.

set(VQ_TOPOGEN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/topogen.py)

function(vq_generate_topographies)
  cmake_parse_arguments(ARG "" "NAME;DESCRIPTIONS;MAPS;PREFIX" "" ${ARGN})
  file(GLOB descriptions CONFIGURE_DEPENDS ${ARG_DESCRIPTIONS}/*.yaml)
  file(GLOB maps CONFIGURE_DEPENDS ${ARG_MAPS}/*.yaml)
  set(out ${VQ_GENERATED_DIR}/${ARG_PREFIX})
  set(outputs)
  foreach(description ${descriptions})
    get_filename_component(stem ${description} NAME_WE)
    list(APPEND outputs ${out}/${stem}.h)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${VQ_REGMAPGEN_PYTHON} ${VQ_TOPOGEN_SCRIPT} --out ${out} --maps ${ARG_MAPS} ${descriptions}
    DEPENDS ${VQ_TOPOGEN_SCRIPT} ${VQ_REGMAPGEN_SCRIPT} ${descriptions} ${maps}
    COMMENT "Generating routing topographies ${ARG_PREFIX}"
    VERBATIM)
  add_custom_target(${ARG_NAME} DEPENDS ${outputs})
endfunction()
