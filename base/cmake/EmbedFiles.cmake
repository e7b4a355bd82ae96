# base_embed_files(<out_var> NAMESPACE <ns> GROUP <identifier> FILES <name>=<path>...)
#
# Adds a build step that embeds the files as one group (see
# base/tz/embedded_files.h) and appends the generated source to
# <out_var>. The files are read at build time and never copied into the tree.
set(BASE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)
function(base_embed_files out_var)
  cmake_parse_arguments(E "" "NAMESPACE;GROUP" "FILES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${E_GROUP}_embedded.cc)
  set(paths "")
  foreach(item IN LISTS E_FILES)
    string(FIND "${item}" "=" eq)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${item}" ${after} -1 path)
    list(APPEND paths "${path}")
  endforeach()
  string(REPLACE ";" "|" files_arg "${E_FILES}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${E_NAMESPACE} -DGROUP=${E_GROUP}
            "-DFILES=${files_arg}" -P ${BASE_EMBED_SCRIPT}
    DEPENDS ${paths} ${BASE_EMBED_SCRIPT}
    COMMENT "Embedding ${E_GROUP}"
    VERBATIM)
  set(${out_var} ${${out_var}} ${output} PARENT_SCOPE)
endfunction()
