# The agent framework's library helpers, included by dockui/CMakeLists.txt before
# any of its folders, so that every folder can declare its libraries with them
# whatever the order the folders are added in. The generators they run
# (protoc-gen-ferrane, ferrane-injector-gen) are made in dockui/framework/codegen/.

# ferrane_proto_library(<name> PROTOS ... [PROTO_ROOT dir] [DEPS proto_libs ...] [TESTING])
# A proto library whose services also get their generated interface, client and
# descriptor (foo.ferrane.h / foo.ferrane.cc beside foo.pb.h).
function(ferrane_proto_library name)
  cmake_parse_arguments(F "TESTING" "PROTO_ROOT" "PROTOS;DEPS" ${ARGN})
  set(extra_args "")
  if(F_PROTO_ROOT)
    list(APPEND extra_args PROTO_ROOT ${F_PROTO_ROOT})
  endif()
  if(F_TESTING)
    list(APPEND extra_args TESTING)
  endif()
  sys_proto_library(${name} PROTOS ${F_PROTOS} ${extra_args} DEPS ${F_DEPS}
    PLUGIN_TARGET protoc-gen-ferrane PLUGIN_NAME ferrane PLUGIN_SUFFIXES .ferrane.h .ferrane.cc)
  target_link_libraries(${name} PUBLIC dockui_framework_ipc)
endfunction()

# ferrane_injector_library(<name> INJECT file.inject [DEPS libs ...] [TESTING] [APART])
# A static library of the generated injection of one agent library, described
# by the .inject file (the format is documented in codegen/injector_gen.cc), and
# of its view types (a library with view rows lists dockui_client_core in DEPS).
# The generated files lie in the build tree at the .inject file's own path, and
# are included by it: "<folder of the .inject file>/<agent>.interface_exports.ferrane.h".
# TESTING marks the injection of a test agent, and APART keeps the library's
# sources (with those it adds) out of unity batches (see sys_add_library).
function(ferrane_injector_library name)
  cmake_parse_arguments(F "TESTING;APART" "INJECT" "DEPS" ${ARGN})
  get_filename_component(input "${F_INJECT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(agent "${input}" NAME_WE)
  get_filename_component(input_dir "${input}" DIRECTORY)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${input_dir}")
  set(out "${PROJECT_BINARY_DIR}/${folder}")
  # The generator's depfile names these outputs in this order.
  set(outputs "${out}/${agent}.agent_id.ferrane.h" "${out}/${agent}.interface_exports.ferrane.inject.h"
              "${out}/${agent}.interface_exports.ferrane.h" "${out}/${agent}.interface_exports.ferrane.cc"
              "${out}/${agent}.view_types.ferrane.h" "${out}/${agent}.view_types.ferrane.cc")
  add_custom_command(OUTPUT ${outputs}
    COMMAND ferrane-injector-gen "${input}" "${out}" "${folder}/"
    DEPENDS ferrane-injector-gen "${input}"
    DEPFILE "${out}/${agent}.inject.d"
    COMMENT "Generating the injection of ${agent}")
  set(marks "")
  if(F_TESTING)
    list(APPEND marks TESTING)
  endif()
  if(F_APART)
    list(APPEND marks APART)
  endif()
  sys_add_library(${name} ${marks} STATIC "${out}/${agent}.interface_exports.ferrane.cc"
                             "${out}/${agent}.view_types.ferrane.cc")
  set_target_properties(${name} PROPERTIES SYS_SOURCE_INPUTS "${input}")
  target_include_directories(${name} PUBLIC "${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PUBLIC dockui_framework_client_utils ${F_DEPS})
endfunction()
