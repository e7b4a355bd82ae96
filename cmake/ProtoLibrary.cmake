# sys_proto_library(<name> PROTOS a.proto ... [LITE] [TESTING] [PROTO_ROOT dir] [DEPS lib ...]
#                   [PLUGIN_TARGET tgt PLUGIN_NAME n PLUGIN_SUFFIXES .x.h .x.cc ...])
#
# Runs protoc on the .proto files (paths relative to the current source dir) and
# builds the generated code into a static library <name>. PROTO_ROOT (default: the
# current source dir) is the import root of these files; the roots of the proto
# libraries in DEPS, and of theirs, are added to the import path, so schemas can
# import each other across folders. LITE links the lite runtime and generates lite
# code; TESTING marks a library of test schemas (see sys_add_library).
#
# The import path and the schemas a generation depends on are read from the
# libraries' properties when the build is generated: a dependency may be declared
# in a folder added after this one. sys_resolve_proto_libraries(), called once
# every library exists, fills them in:
#   SYS_PROTO_ROOT        this library's import root (set at once)
#   SYS_PROTO_ROOTS       the import path: this root, then the DEPS' paths in order
#   SYS_PROTO_FILES       this library's schemas and those of its DEPS, transitively
#   SYS_PROTO_DEP_FILES   the DEPS' SYS_PROTO_FILES
#
# An optional protoc plugin of our own (a target of this build) runs beside the C++
# generator; for every input foo.proto it is expected to write foo<suffix> for each
# of PLUGIN_SUFFIXES, and those files are compiled into the same library.
function(sys_proto_library name)
  cmake_parse_arguments(P "LITE;TESTING" "PROTO_ROOT;PLUGIN_TARGET;PLUGIN_NAME" "PROTOS;DEPS;PLUGIN_SUFFIXES" ${ARGN})
  if(NOT P_PROTO_ROOT)
    set(P_PROTO_ROOT ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(P_PROTO_ROOT ${P_PROTO_ROOT} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_gen)
  file(MAKE_DIRECTORY ${out})

  set(import_args "-I$<JOIN:$<TARGET_PROPERTY:${name},SYS_PROTO_ROOTS>,;-I>")
  set(dep_files "$<TARGET_PROPERTY:${name},SYS_PROTO_DEP_FILES>")

  if(P_LITE)
    set(cpp_out "lite:${out}")
  else()
    set(cpp_out "${out}")
  endif()

  set(srcs "")
  set(generated "")
  set(abs_protos "")
  foreach(proto ${P_PROTOS})
    get_filename_component(abs ${proto} ABSOLUTE)
    list(APPEND abs_protos ${abs})
    file(RELATIVE_PATH rel ${P_PROTO_ROOT} ${abs})
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(outputs ${out}/${stem}.pb.cc ${out}/${stem}.pb.h)
    set(plugin_args "")
    set(plugin_deps "")
    if(P_PLUGIN_TARGET)
      foreach(suffix ${P_PLUGIN_SUFFIXES})
        list(APPEND outputs ${out}/${stem}${suffix})
      endforeach()
      set(plugin_args --plugin=protoc-gen-${P_PLUGIN_NAME}=$<TARGET_FILE:${P_PLUGIN_TARGET}>
                      --${P_PLUGIN_NAME}_out=${out})
      set(plugin_deps ${P_PLUGIN_TARGET})
    endif()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND protobuf::protoc --cpp_out=${cpp_out} ${plugin_args} "${import_args}" ${abs}
      DEPENDS ${abs} ${dep_files} protobuf::protoc ${plugin_deps}
      COMMENT "protoc ${rel}"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND generated ${outputs})
    foreach(o ${outputs})
      if(o MATCHES "\\.cc$")
        list(APPEND srcs ${o})
      endif()
    endforeach()
  endforeach()

  # With unity builds on (SYS_UNITY), protoc's sources compile together in
  # batches of their own: they share the protobuf runtime's headers and most of
  # their imports. Each of them defines two file-level arrays of the same names
  # (`schemas`, `file_default_instances`); a batch gives them a name of their own
  # per source, and nothing else in protoc's output is file-local. The sources
  # stay in the target (their generation runs before its compiles) but are only
  # compiled through their batch.
  set(pb_sources "")
  foreach(src ${srcs})
    if(src MATCHES "\\.pb\\.cc$")
      list(APPEND pb_sources ${src})
    endif()
  endforeach()
  list(LENGTH pb_sources pb_count)
  if(SYS_UNITY AND pb_count GREATER 1)
    set_source_files_properties(${pb_sources} PROPERTIES HEADER_FILE_ONLY ON)
    set(batch_size 8)
    if(CMAKE_UNITY_BUILD_BATCH_SIZE)
      set(batch_size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
    endif()
    set(index 0)
    set(batch 0)
    set(content "")
    foreach(src ${pb_sources})
      # Included by its path in the output folder, which is an include folder.
      file(RELATIVE_PATH src ${out} ${src})
      string(APPEND content "#define schemas sys_unity_schemas_${index}\n"
        "#define file_default_instances sys_unity_file_default_instances_${index}\n"
        "#include \"${src}\"\n#undef schemas\n#undef file_default_instances\n")
      math(EXPR index "${index} + 1")
      math(EXPR in_batch "${index} % ${batch_size}")
      if(in_batch EQUAL 0 OR index EQUAL pb_count)
        # Named .pb.cc: like protoc's own output, a batch is never put in a
        # unity batch of the target's other sources.
        set(batch_file ${out}/${name}_batch_${batch}.pb.cc)
        file(CONFIGURE OUTPUT ${batch_file}
          CONTENT "// Generated protocol sources compiled together (cmake/ProtoLibrary.cmake).\n${content}")
        list(APPEND srcs ${batch_file})
        set(content "")
        math(EXPR batch "${batch} + 1")
      endif()
    endforeach()
  endif()

  set(testing "")
  if(P_TESTING)
    set(testing TESTING)
  endif()
  sys_add_library(${name} ${testing} STATIC ${srcs})
  # The generation on its own, for what needs the generated headers before this
  # library's objects (a precompiled header that holds some of them).
  add_custom_target(${name}_generated DEPENDS ${generated})
  target_include_directories(${name} PUBLIC ${out})
  # Generated code is not ours to fix; keep its warnings out of our builds.
  target_compile_options(${name} PRIVATE -w)
  if(P_LITE)
    target_link_libraries(${name} PUBLIC protobuf::libprotobuf-lite ${P_DEPS})
  else()
    target_link_libraries(${name} PUBLIC protobuf::libprotobuf ${P_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES SYS_PROTO_GENERATE_TARGET ${name}_generated
                                           SYS_PROTO_ROOT "${P_PROTO_ROOT}"
                                           SYS_PROTO_OWN_FILES "${abs_protos}"
                                           SYS_PROTO_DEPS "${P_DEPS}"
                                           SYS_SOURCE_INPUTS "${abs_protos}")
  set_property(GLOBAL APPEND PROPERTY SYS_PROTO_LIBRARIES ${name})
endfunction()

# The import path and schema files of one proto library and everything below it
# (see sys_proto_library), remembered on the target once made.
function(_sys_resolve_proto_library name)
  get_target_property(done ${name} SYS_PROTO_ROOTS)
  if(done)
    return()
  endif()
  get_target_property(roots ${name} SYS_PROTO_ROOT)
  get_target_property(files ${name} SYS_PROTO_OWN_FILES)
  get_target_property(deps ${name} SYS_PROTO_DEPS)
  set(dep_files "")
  foreach(dep ${deps})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${name}: the proto library ${dep} in its DEPS does not exist")
    endif()
    get_target_property(dep_root ${dep} SYS_PROTO_ROOT)
    if(NOT dep_root)
      message(FATAL_ERROR "${name}: ${dep} in its DEPS is not a proto library (sys_proto_library)")
    endif()
    _sys_resolve_proto_library(${dep})
    get_target_property(dep_roots ${dep} SYS_PROTO_ROOTS)
    get_target_property(below ${dep} SYS_PROTO_FILES)
    list(APPEND roots ${dep_roots})
    list(APPEND dep_files ${below})
  endforeach()
  list(REMOVE_DUPLICATES roots)
  list(REMOVE_DUPLICATES dep_files)
  list(APPEND files ${dep_files})
  list(REMOVE_DUPLICATES files)
  set_target_properties(${name} PROPERTIES SYS_PROTO_ROOTS "${roots}" SYS_PROTO_FILES "${files}"
                                           SYS_PROTO_DEP_FILES "${dep_files}")
endfunction()

# Fills in every proto library's import path and schema files; called once every
# target exists.
function(sys_resolve_proto_libraries)
  get_property(libraries GLOBAL PROPERTY SYS_PROTO_LIBRARIES)
  foreach(name ${libraries})
    _sys_resolve_proto_library(${name})
  endforeach()
endfunction()
