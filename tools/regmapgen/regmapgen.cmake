# Build-time generation of register maps from their description files.
#
#   vq_generate_register_maps(
#     NAME        <custom target to create>
#     DESCRIPTIONS <dir with *.yaml, one map per file>
#     PREFIX      <include prefix: the headers land in generated/PREFIX/>
#     [SEARCH     <further dirs where embedded maps are described>...]
#     [SOURCES_VAR <variable that receives the generated .cpp files>]
#     [CATALOG    <path of the catalogue of printable maps to write>]
#     [CATALOG_SYMBOL <name of its table, kCatalog by default; one per call>])
#
# The generator checks every description and fails the build on the first
# transcription error; nothing is generated from a description that fails.

set(VQ_REGMAPGEN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/regmapgen.py)
set(VQ_REGMAPGEN_PYTHON /usr/bin/python3)
set(VQ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(vq_generate_register_maps)
  cmake_parse_arguments(ARG "" "NAME;DESCRIPTIONS;PREFIX;SOURCES_VAR;CATALOG;CATALOG_SYMBOL" "SEARCH" ${ARGN})
  file(GLOB descriptions CONFIGURE_DEPENDS ${ARG_DESCRIPTIONS}/*.yaml)
  set(out ${VQ_GENERATED_DIR}/${ARG_PREFIX})
  set(outputs)
  set(sources)
  foreach(description ${descriptions})
    get_filename_component(map ${description} NAME_WE)
    list(APPEND outputs ${out}/${map}.h ${out}/${map}.cpp)
    list(APPEND sources ${out}/${map}.cpp)
  endforeach()
  set(search_args)
  set(search_deps)
  foreach(dir ${ARG_SEARCH})
    list(APPEND search_args --search ${dir})
    file(GLOB more CONFIGURE_DEPENDS ${dir}/*.yaml)
    list(APPEND search_deps ${more})
  endforeach()
  set(catalog_args)
  if(ARG_CATALOG)
    list(APPEND outputs ${ARG_CATALOG})
    set(catalog_args --catalog ${ARG_CATALOG})
    if(ARG_CATALOG_SYMBOL)
      list(APPEND catalog_args --catalog-symbol ${ARG_CATALOG_SYMBOL})
    endif()
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${VQ_REGMAPGEN_PYTHON} ${VQ_REGMAPGEN_SCRIPT} --out ${out} --prefix ${ARG_PREFIX}
            ${search_args} ${catalog_args} ${descriptions}
    DEPENDS ${VQ_REGMAPGEN_SCRIPT} ${descriptions} ${search_deps}
    COMMENT "Generating register maps ${ARG_PREFIX}"
    VERBATIM)
  add_custom_target(${ARG_NAME} DEPENDS ${outputs})
  if(ARG_SOURCES_VAR)
    set(${ARG_SOURCES_VAR} ${sources} PARENT_SCOPE)
  endif()
endfunction()
