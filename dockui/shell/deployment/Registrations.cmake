# The deployment's tables, written from the build lines that register dockui's
# agents and views (ferrane_injector_library ... UNITS / SHOWN_BY, see
# dockui/framework/Ferrane.cmake) and checked against the deployment manifest.
#
# dockui_deployment_tables(<library> SOURCE <file.cc> MANIFEST <text>
#                          MESSAGE <full.MessageName> PROTO <schema.proto>
#                          [IMPORT_DIRS <dir>...] [PROTO_LIBRARIES <lib>...])
#
# When the configuration of <library>'s deliverable folder ends (every folder
# has registered what it declares by then, whatever the order they are added
# in), writes SOURCE, which <library> compiles: the definitions of
# UnitRegistrations() and ViewFactorySlots() (deployment.h), one row per
# registered export unit and per view an agent shows, the agents in the order
# of the manifest's agent groups; and links <library> with every registered
# library. SOURCE is rewritten only when its text changes. MANIFEST is the text
# form of MESSAGE, read with PROTO from IMPORT_DIRS and the proto libraries'
# roots, as the build encodes it (sys_embed_proto_text); the configuration runs
# again when the manifest or its schema changes.
#
# The configuration stops, with one line per fault, where the manifest and the
# build lines disagree: a registered agent without a manifest entry, an entry
# that no build line registers, a view that an entry lists and no build line
# shows for its agent or the other way round (compared by class and package), a
# SHOWN_BY that names no registered agent.
function(dockui_deployment_tables library)
  cmake_parse_arguments(D "" "SOURCE;MANIFEST;MESSAGE;PROTO" "IMPORT_DIRS;PROTO_LIBRARIES" ${ARGN})
  foreach(required SOURCE MANIFEST MESSAGE PROTO)
    if(NOT D_${required})
      message(FATAL_ERROR "dockui_deployment_tables: ${required} is required")
    endif()
  endforeach()
  get_filename_component(manifest "${D_MANIFEST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(dirs "")
  foreach(dir ${D_IMPORT_DIRS})
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND dirs "${dir}")
  endforeach()
  set_target_properties(${library} PROPERTIES _DOCKUI_DEPLOYMENT_SOURCE "${D_SOURCE}"
    _DOCKUI_DEPLOYMENT_MANIFEST "${manifest}" _DOCKUI_DEPLOYMENT_MESSAGE "${D_MESSAGE}"
    _DOCKUI_DEPLOYMENT_PROTO "${D_PROTO}" _DOCKUI_DEPLOYMENT_IMPORT_DIRS "${dirs}"
    _DOCKUI_DEPLOYMENT_PROTO_LIBRARIES "${D_PROTO_LIBRARIES}")
  target_sources(${library} PRIVATE "${D_SOURCE}")
  get_target_property(deliverable ${library} SYS_DELIVERABLE)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}/${deliverable}]] CALL _dockui_write_deployment_tables [[${library}]])")
endfunction()

# The manifest as protoc prints it: the agent groups' ids in order (groups),
# the entries' agent ids (entries) and, per entry i, the views it lists as
# "<Class> (/<package>" (views_<i>).
function(_dockui_read_manifest library)
  get_target_property(manifest ${library} _DOCKUI_DEPLOYMENT_MANIFEST)
  get_target_property(message ${library} _DOCKUI_DEPLOYMENT_MESSAGE)
  get_target_property(proto ${library} _DOCKUI_DEPLOYMENT_PROTO)
  get_target_property(dirs ${library} _DOCKUI_DEPLOYMENT_IMPORT_DIRS)
  get_target_property(proto_libraries ${library} _DOCKUI_DEPLOYMENT_PROTO_LIBRARIES)
  foreach(proto_library ${proto_libraries})
    get_target_property(root ${proto_library} SYS_PROTO_ROOT)
    list(APPEND dirs "${root}")
  endforeach()
  if(Protobuf_INCLUDE_DIR)
    list(APPEND dirs "${Protobuf_INCLUDE_DIR}")
  endif()
  set(includes "")
  set(schema "")
  foreach(dir ${dirs})
    list(APPEND includes "-I${dir}")
    if(NOT schema AND EXISTS "${dir}/${proto}")
      set(schema "${dir}/${proto}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}" ${schema})
  execute_process(
    COMMAND "${Protobuf_PROTOC_EXECUTABLE}" --encode=${message} ${includes} ${proto}
    COMMAND "${Protobuf_PROTOC_EXECUTABLE}" --decode=${message} ${includes} ${proto}
    INPUT_FILE "${manifest}" OUTPUT_VARIABLE text ERROR_VARIABLE error RESULTS_VARIABLE results)
  foreach(result ${results})
    if(NOT result EQUAL 0)
      file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${manifest}")
      message(FATAL_ERROR "The deployment manifest ${shown} does not read as ${message}:\n${error}")
    endif()
  endforeach()

  # One field a line, each message's fields indented below its "name {" line.
  string(REPLACE ";" "," text "${text}")
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(path "")
  set(groups "")
  set(entries "")
  set(count 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "}")
      if(path STREQUAL "agentManifest")
        if(NOT entry)
          set(entry "(an entry without id)")
        endif()
        list(APPEND entries "${entry}")
        set(views_${count} "${views}" PARENT_SCOPE)
        math(EXPR count "${count} + 1")
      endif()
      list(POP_BACK path)
    elseif(line MATCHES "^([A-Za-z_0-9]+) {$")
      list(APPEND path "${CMAKE_MATCH_1}")
      if(path STREQUAL "agentManifest")
        set(entry "")
        set(views "")
      endif()
    elseif(line MATCHES "^([A-Za-z_0-9]+): \"(.*)\"$")
      set(key "${CMAKE_MATCH_1}")
      set(value "${CMAKE_MATCH_2}")
      if(path STREQUAL "isolateAllocation;agentGroup;agentId" AND key STREQUAL "id")
        list(APPEND groups "${value}")
      elseif(path STREQUAL "agentManifest;id" AND key STREQUAL "id")
        set(entry "${value}")
      elseif(path STREQUAL "agentManifest;viewRegistration" AND key STREQUAL "viewTypeId"
             AND value MATCHES "^([^ ]+ \\(/[^/]+)/")
        list(APPEND views "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  set(groups "${groups}" PARENT_SCOPE)
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

# One fault, its pieces joined.
macro(_dockui_fault)
  string(CONCAT _dockui_fault_text ${ARGN})
  list(APPEND faults "${_dockui_fault_text}")
endmacro()

function(_dockui_write_deployment_tables library)
  _dockui_read_manifest(${library})
  get_target_property(manifest ${library} _DOCKUI_DEPLOYMENT_MANIFEST)
  file(RELATIVE_PATH manifest_shown "${PROJECT_SOURCE_DIR}" "${manifest}")
  get_property(registered GLOBAL PROPERTY DOCKUI_DEPLOYMENT_LIBRARIES)
  set(faults "")

  # The agents of the build lines, and the name each is shown by.
  set(agents "")
  set(owners "")
  set(names "")
  foreach(l ${registered})
    get_target_property(id ${l} DOCKUI_DEPLOYMENT_AGENT)
    if(NOT id)
      continue()
    endif()
    get_target_property(line ${l} DOCKUI_DEPLOYMENT_LINE)
    _ferrane_agent_name("${id}" name)
    list(FIND names "${name}" other)
    if(NOT other EQUAL -1)
      list(GET agents ${other} other_id)
      _dockui_fault("${id} (${line}) and ${other_id} both end in \"${name}\", so SHOWN_BY cannot tell them apart")
    endif()
    list(APPEND agents "${id}")
    list(APPEND owners ${l})
    list(APPEND names "${name}")
    if(NOT id IN_LIST entries)
      _dockui_fault("${id} (${line}) has no entry in ${manifest_shown}: add its agentManifest entry, its id "
        "to the agent group and the next agentIndex")
    endif()
  endforeach()
  set(listed_agents ${entries} ${groups})
  list(REMOVE_DUPLICATES listed_agents)
  foreach(id ${listed_agents})
    if(NOT id IN_LIST agents)
      _dockui_fault("${manifest_shown} lists the agent ${id}, which no build line registers: give the "
        "ferrane_injector_library line of its agent library its UNITS")
    endif()
  endforeach()

  # The views each agent shows, from the views' build lines.
  list(LENGTH agents agent_count)
  foreach(l ${registered})
    get_target_property(views ${l} DOCKUI_DEPLOYMENT_VIEWS)
    if(NOT views)
      continue()
    endif()
    get_target_property(line ${l} DOCKUI_DEPLOYMENT_LINE)
    get_target_property(shown_by ${l} DOCKUI_DEPLOYMENT_SHOWN_BY)
    get_target_property(ns ${l} DOCKUI_DEPLOYMENT_NAMESPACE)
    foreach(name ${shown_by})
      list(FIND names "${name}" j)
      if(j EQUAL -1)
        _dockui_fault("${line}: SHOWN_BY ${name} names no registered agent (the last part of an agent's id)")
        continue()
      endif()
      foreach(view ${views})
        string(REPLACE "|" ";" parts "${view}")
        list(GET parts 0 class)
        list(GET parts 1 package)
        list(GET parts 2 file)
        string(SUBSTRING "${class}" 0 1 first)
        string(SUBSTRING "${class}" 1 -1 rest)
        string(TOLOWER "${first}" first)
        list(APPEND shown_${j} "${class} (/${package}")
        list(APPEND slot_lines_${j} "${class}|      {\"${class}\", \"${package}\", \"${file}\", \"${name}\", &::${ns}::${first}${rest}Factory},")
        list(APPEND shown_lines_${j} "${line}")
      endforeach()
    endforeach()
  endforeach()
  # Each entry's views against those its agent shows, by class and package.
  set(i 0)
  foreach(id ${entries})
    list(FIND agents "${id}" j)
    if(NOT j EQUAL -1)
      set(listed ${views_${i}})
      list(REMOVE_DUPLICATES listed)
      foreach(view ${listed})
        if(NOT view IN_LIST shown_${j})
          list(GET names ${j} name)
          _dockui_fault("${manifest_shown}: the entry for ${id} lists the view \"${view}/…)\", which no build "
            "line shows for it: give the view's library SHOWN_BY ${name}")
        endif()
      endforeach()
      set(k 0)
      foreach(view ${shown_${j}})
        if(NOT view IN_LIST listed)
          list(GET shown_lines_${j} ${k} line)
          _dockui_fault("${line} shows the view \"${view}/…)\" for ${id}, whose entry in ${manifest_shown} "
            "does not list it: add its viewRegistration")
        endif()
        math(EXPR k "${k} + 1")
      endforeach()
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  if(faults)
    list(REMOVE_DUPLICATES faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "dockui's agents and views, registered on their build lines (ferrane_injector_library "
      "... UNITS / SHOWN_BY), and the deployment manifest disagree:\n  ${faults}")
  endif()

  # The table, the agents in the order of the agent groups, then the entries no group lists.
  set(written "")
  set(includes "")
  set(unit_rows "")
  set(slot_rows "")
  set(libraries "")
  foreach(id ${groups} ${entries})
    list(FIND agents "${id}" j)
    if(id IN_LIST written)
      continue()
    endif()
    list(APPEND written "${id}")
    list(GET owners ${j} l)
    get_target_property(ns ${l} DOCKUI_DEPLOYMENT_NAMESPACE)
    get_target_property(header ${l} DOCKUI_DEPLOYMENT_EXPORTS_HEADER)
    get_target_property(units ${l} DOCKUI_DEPLOYMENT_UNITS)
    get_target_property(main ${l} DOCKUI_DEPLOYMENT_MAIN_UNIT)
    list(APPEND includes "#include \"${header}\"")
    list(APPEND libraries ${l})
    list(JOIN units "\", \"" quoted)
    string(APPEND unit_rows "      Agent(::${ns}::agentId(), {\"${quoted}\"}, \"${main}\", &::${ns}::exportInterfaces),\n")
    if(slot_lines_${j})
      list(GET names ${j} name)
      string(APPEND slot_rows "      // ${name}\n")
      set(sorted ${slot_lines_${j}})
      list(SORT sorted)
      foreach(slot ${sorted})
        string(REGEX REPLACE "^[^|]*\\|" "" slot "${slot}")
        string(APPEND slot_rows "${slot}\n")
      endforeach()
    endif()
  endforeach()
  foreach(l ${registered})
    get_target_property(header ${l} DOCKUI_DEPLOYMENT_VIEWS_HEADER)
    if(header)
      list(APPEND includes "#include \"${header}\"")
      list(APPEND libraries ${l})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES includes)
  list(SORT includes)
  list(JOIN includes "\n" includes)
  list(REMOVE_DUPLICATES libraries)
  get_target_property(source ${library} _DOCKUI_DEPLOYMENT_SOURCE)
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Written by the configuration from the build lines that register dockui's
// agents and views (ferrane_injector_library ... UNITS / SHOWN_BY), the agents
// in the order of the agent groups of the deployment manifest
// (${manifest_shown}).
#include <string>
#include <utility>
#include <vector>

#include \"dockui/shell/deployment/deployment.h\"
#include \"dockui/shell/deployment/further_unit.interface_exports.ferrane.h\"
@includes@

namespace dockui::shell {

namespace {

// The units of an agent: `main` yields `exports`, the others nothing (each
// through an injector of its own).
std::vector<UnitRegistration> Agent(const ferrane::AgentId& agent, const std::vector<std::string>& units,
                                    const std::string& main, ferrane::LibraryExports exports) {
  std::vector<UnitRegistration> rows;
  for (const std::string& unit : units) {
    const bool isMain = unit == main;
    rows.push_back(UnitRegistration{.agent = agent.id(), .unit = unit, .main = isMain, .standIn = false,
                                    .exports = isMain ? exports : &further_unit::exportInterfaces});
  }
  return rows;
}

}  // namespace

const std::vector<UnitRegistration>& UnitRegistrations() {
  static const auto* registrations = [] {
    const std::vector<std::vector<UnitRegistration>> agents = {
@unit_rows@    };
    auto* rows = new std::vector<UnitRegistration>();
    for (const auto& agent : agents) rows->insert(rows->end(), agent.begin(), agent.end());
    return rows;
  }();
  return *registrations;
}

const std::vector<ViewFactorySlot>& ViewFactorySlots() {
  static const auto* slots = new std::vector<ViewFactorySlot>{
@slot_rows@  };
  return *slots;
}

}  // namespace dockui::shell
" @ONLY)
  target_link_libraries(${library} PRIVATE ${libraries})
endfunction()
