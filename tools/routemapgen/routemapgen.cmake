# Build-time generation of the firmware routing maps from their one
# description file.
#
#   vq_generate_routing_maps(
#     NAME        <custom target to create>
#     DESCRIPTION <the .yaml file>
#     HEADER      <include path of the header: it lands in generated/HEADER>)
#
# The generator checks every map and fails the build on the first
# transcription error; nothing is generated from a description that fails.

set(VQ_ROUTEMAPGEN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/routemapgen.py)
set(VQ_ROUTEMAPGEN_PYTHON /usr/bin/python3)
set(VQ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(vq_generate_routing_maps)
  cmake_parse_arguments(ARG "" "NAME;DESCRIPTION;HEADER" "" ${ARGN})
  set(out ${VQ_GENERATED_DIR}/${ARG_HEADER})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${VQ_ROUTEMAPGEN_PYTHON} ${VQ_ROUTEMAPGEN_SCRIPT} --out ${out} ${ARG_DESCRIPTION}
    DEPENDS ${VQ_ROUTEMAPGEN_SCRIPT} ${ARG_DESCRIPTION}
    COMMENT "Generating firmware routing maps ${ARG_HEADER}"
    VERBATIM)
  add_custom_target(${ARG_NAME} DEPENDS ${out})
endfunction()
