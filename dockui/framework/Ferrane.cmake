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

# ferrane_injector_library(<name> INJECT file.inject [DEPS libs ...] [TESTING] [APART]
#                          [UNITS <unit>... [MAIN_UNIT <unit>]] [SHOWN_BY <agent>...])
# A static library of the generated injection of one agent library, described
# by the .inject file (the format is documented in codegen/injector_gen.cc), and
# of its view types (a library with view rows lists dockui_client_core in DEPS).
# The generated files lie in the build tree at the .inject file's own path, and
# are included by it: "<folder of the .inject file>/<agent>.interface_exports.ferrane.h".
# TESTING marks the injection of a test agent, and APART keeps the library's
# sources (with those it adds) out of unity batches (see sys_add_library).
#
# The same line registers the library with the app's deployment, whose table
# of agents and views and whose link list the configuration writes from these
# lines (dockui/shell/deployment/Registrations.cmake):
#   UNITS      the export units of the library's agent, in registration order:
#              each gets a row of the table, the main one loading this library,
#              the others loading as inner libraries. Every agent library of the
#              product (neither TESTING nor inner) registers its agent so, and
#              the agent has its entry in the deployment manifest.
#   MAIN_UNIT  the unit that yields the agent's interface records; the first of
#              UNITS when not given.
#   SHOWN_BY   the agents that show the library's views (its rows with host=),
#              by the last part of their ids (local_place); an agent library's
#              views are its own agent's when not given. Every view of the
#              product with a factory is registered so.
# An agent or a view registered on two build lines stops the configuration.
function(ferrane_injector_library name)
  cmake_parse_arguments(F "TESTING;APART" "INJECT;MAIN_UNIT" "DEPS;UNITS;SHOWN_BY" ${ARGN})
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
  set(register "")
  if(F_TESTING)
    list(APPEND register TESTING)
  endif()
  if(F_MAIN_UNIT)
    list(APPEND register MAIN_UNIT ${F_MAIN_UNIT})
  endif()
  _ferrane_register(${name} "${input}" "${folder}/${agent}" ${register} UNITS ${F_UNITS} SHOWN_BY ${F_SHOWN_BY})
endfunction()

# What the deployment needs of an .inject file (the generator's input, see
# codegen/injector_gen.cc), read when the build is configured: its agent's id
# (<prefix>_AGENT), its namespace (<prefix>_NAMESPACE), whether it is an inner
# library (<prefix>_INNER), the views with a factory (host=) of it and of the
# fragments it includes, as "<Class>|<package>|<file>" (<prefix>_VIEWS), and
# the files read (<prefix>_FILES).
function(_ferrane_read_inject input prefix)
  set(agent "")
  set(ns "")
  set(inner FALSE)
  set(views "")
  set(files "")
  set(pending "${input}")
  while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST files)
      continue()
    endif()
    list(APPEND files "${file}")
    get_filename_component(dir "${file}" DIRECTORY)
    file(STRINGS "${file}" lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*$" "" line "${line}")
      string(STRIP "${line}" line)
      if(line MATCHES "^fragment[ \t]+([^ \t]+)")
        get_filename_component(fragment "${CMAKE_MATCH_1}" ABSOLUTE BASE_DIR "${dir}")
        list(APPEND pending "${fragment}")
      elseif(line MATCHES "^view[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]")
        set(view "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
        if(line MATCHES "[ \t]host=[^ \t]")
          list(APPEND views "${view}")
        endif()
      elseif(file STREQUAL input AND line MATCHES "^agent[ \t]+([^ \t]+)[ \t]+([^ \t]+)")
        set(agent "agent:${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
      elseif(file STREQUAL input AND line MATCHES "^namespace[ \t]+([^ \t]+)")
        set(ns "${CMAKE_MATCH_1}")
      elseif(file STREQUAL input AND line STREQUAL "inner")
        set(inner TRUE)
      endif()
    endforeach()
  endwhile()
  set(${prefix}_AGENT "${agent}" PARENT_SCOPE)
  set(${prefix}_NAMESPACE "${ns}" PARENT_SCOPE)
  set(${prefix}_INNER ${inner} PARENT_SCOPE)
  set(${prefix}_VIEWS "${views}" PARENT_SCOPE)
  set(${prefix}_FILES "${files}" PARENT_SCOPE)
endfunction()

# The last part of an agent's id, by which SHOWN_BY names it (local_place for
# agent:orrindale.ferrane.tidelantern.features.local_place.local_place).
function(_ferrane_agent_name id out)
  string(REGEX MATCH "[^.:]+$" name "${id}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The registration of an injector library with the deployment (see
# ferrane_injector_library): checked and recorded on the library, which joins
# the global DOCKUI_DEPLOYMENT_LIBRARIES.
function(_ferrane_register name input header_stem)
  cmake_parse_arguments(R "TESTING" "MAIN_UNIT" "UNITS;SHOWN_BY" ${ARGN})
  file(RELATIVE_PATH list_file "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_FILE}")
  set(line "${name} (${list_file})")
  if(R_TESTING)
    if(R_UNITS OR R_MAIN_UNIT OR R_SHOWN_BY)
      message(FATAL_ERROR "${line}: a TESTING library registers nothing with the deployment "
        "(UNITS, MAIN_UNIT, SHOWN_BY)")
    endif()
    return()
  endif()
  # What the files say is read now, so the configuration runs again when they change.
  _ferrane_read_inject("${input}" inject)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inject_FILES})
  file(RELATIVE_PATH shown_input "${PROJECT_SOURCE_DIR}" "${input}")
  set(registers FALSE)
  if(inject_INNER OR NOT inject_AGENT)
    if(R_UNITS OR R_MAIN_UNIT)
      message(FATAL_ERROR "${line}: ${shown_input} is an inner library, which has no units of its own: "
        "UNITS and MAIN_UNIT go on the line of its agent's library")
    endif()
  else()
    if(NOT R_UNITS)
      message(FATAL_ERROR "${line} declares the agent ${inject_AGENT} (${shown_input}) but does not register "
        "it: give it UNITS <its export units, in registration order> (the deployment's table, "
        "dockui/shell/deployment) and the agent an entry in the deployment manifest")
    endif()
    set(units ${R_UNITS})
    list(REMOVE_DUPLICATES units)
    if(NOT units STREQUAL R_UNITS)
      message(FATAL_ERROR "${line}: UNITS ${R_UNITS} names a unit twice")
    endif()
    if(NOT R_MAIN_UNIT)
      list(GET R_UNITS 0 R_MAIN_UNIT)
    elseif(NOT R_MAIN_UNIT IN_LIST R_UNITS)
      message(FATAL_ERROR "${line}: MAIN_UNIT ${R_MAIN_UNIT} is none of UNITS ${R_UNITS}")
    endif()
    get_property(other GLOBAL PROPERTY "DOCKUI_DEPLOYMENT_AGENT_LINE:${inject_AGENT}")
    if(other)
      message(FATAL_ERROR "the agent ${inject_AGENT} has two build lines: ${other} and ${line}")
    endif()
    set_property(GLOBAL PROPERTY "DOCKUI_DEPLOYMENT_AGENT_LINE:${inject_AGENT}" "${line}")
    set_target_properties(${name} PROPERTIES DOCKUI_DEPLOYMENT_AGENT "${inject_AGENT}"
      DOCKUI_DEPLOYMENT_UNITS "${R_UNITS}" DOCKUI_DEPLOYMENT_MAIN_UNIT "${R_MAIN_UNIT}"
      DOCKUI_DEPLOYMENT_EXPORTS_HEADER "${header_stem}.interface_exports.ferrane.h")
    set(registers TRUE)
  endif()
  if(inject_VIEWS)
    set(shown_by ${R_SHOWN_BY})
    if(NOT shown_by AND NOT inject_INNER AND inject_AGENT)
      _ferrane_agent_name("${inject_AGENT}" shown_by)
    endif()
    if(NOT shown_by)
      message(FATAL_ERROR "${line} declares views (${shown_input}) but shows them for no agent: give it "
        "SHOWN_BY <the agents that show them, by the last part of their ids>")
    endif()
    foreach(view ${inject_VIEWS})
      string(REGEX REPLACE "\\|.*$" "" class "${view}")
      get_property(other GLOBAL PROPERTY "DOCKUI_DEPLOYMENT_VIEW_LINE:${view}")
      if(other)
        message(FATAL_ERROR "the view ${class} (${view}) has two build lines: ${other} and ${line}")
      endif()
      set_property(GLOBAL PROPERTY "DOCKUI_DEPLOYMENT_VIEW_LINE:${view}" "${line}")
    endforeach()
    set_target_properties(${name} PROPERTIES DOCKUI_DEPLOYMENT_VIEWS "${inject_VIEWS}"
      DOCKUI_DEPLOYMENT_SHOWN_BY "${shown_by}" DOCKUI_DEPLOYMENT_VIEWS_HEADER "${header_stem}.view_types.ferrane.h")
    set(registers TRUE)
  elseif(R_SHOWN_BY)
    message(FATAL_ERROR "${line}: SHOWN_BY, but ${shown_input} declares no view with a factory (host=)")
  endif()
  if(registers)
    set_target_properties(${name} PROPERTIES DOCKUI_DEPLOYMENT_NAMESPACE "${inject_NAMESPACE}"
      DOCKUI_DEPLOYMENT_LINE "${line}")
    set_property(GLOBAL APPEND PROPERTY DOCKUI_DEPLOYMENT_LIBRARIES ${name})
  endif()
endfunction()
