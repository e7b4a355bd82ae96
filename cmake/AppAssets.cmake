# The app's asset bundle: every component declares the folder its assets live
# in, and the build gathers them into one folder that the app reads at run time.
# An asset's key is its path below the component's folder ("assets/<name>"),
# the same key in the gathered folder.
#
# sys_app_assets(COMPONENT name FOLDER dir [TARGET t])
#   Without TARGET, the assets are the files below dir/assets/ (source files,
#   found at configure time). With TARGET, they are the files the target
#   builds below dir, as its APP_ASSET_KEYS property lists them (relative to
#   dir; toolkit_compile_vec_assets sets it). A key that another component
#   already gives is a configure-time error naming both components.
#
# sys_app_asset_bundle(TARGET t OUTPUT_DIR out)
#   Copies every asset declared so far to out/<key> when t builds, and writes
#   out.keys: one "<component> <key>" line per asset, in declaration order.
# sys_glob_recurse(<var> <root> <globbing expression>): the files below root that
# match, relative to root. CMake runs again when a file is added to or removed
# from any folder below root (the folders' own times change), with no step that
# checks the globs on every build.
function(sys_glob_recurse var root pattern)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/${pattern})
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}/*)
  set(folders ${root})
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      list(APPEND folders ${entry})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folders})
  set(${var} ${found} PARENT_SCOPE)
endfunction()

function(sys_app_assets)
  cmake_parse_arguments(A "" "COMPONENT;FOLDER;TARGET" "" ${ARGN})
  if(NOT A_COMPONENT OR NOT A_FOLDER)
    message(FATAL_ERROR "sys_app_assets: COMPONENT and FOLDER are required")
  endif()
  if(A_TARGET)
    get_target_property(keys ${A_TARGET} APP_ASSET_KEYS)
    if(NOT keys)
      message(FATAL_ERROR "sys_app_assets(${A_COMPONENT}): target ${A_TARGET} lists no APP_ASSET_KEYS")
    endif()
  else()
    sys_glob_recurse(names ${A_FOLDER}/assets "*")
    list(TRANSFORM names PREPEND "assets/" OUTPUT_VARIABLE keys)
    if(NOT keys)
      message(FATAL_ERROR "sys_app_assets(${A_COMPONENT}): no files below ${A_FOLDER}/assets")
    endif()
  endif()
  foreach(key ${keys})
    if(NOT key MATCHES "^assets/")
      message(FATAL_ERROR "sys_app_assets(${A_COMPONENT}): the asset ${key} is not below assets/")
    endif()
    get_property(owner GLOBAL PROPERTY "SYS_APP_ASSET_OWNER:${key}")
    if(owner)
      message(FATAL_ERROR
        "The app asset \"${key}\" is given by two components: ${owner} and ${A_COMPONENT} "
        "(${A_FOLDER}/${key})")
    endif()
    set_property(GLOBAL PROPERTY "SYS_APP_ASSET_OWNER:${key}" ${A_COMPONENT})
    set_property(GLOBAL PROPERTY "SYS_APP_ASSET_FILE:${key}" ${A_FOLDER}/${key})
    set_property(GLOBAL PROPERTY "SYS_APP_ASSET_TARGET:${key}" "${A_TARGET}")
    set_property(GLOBAL APPEND PROPERTY SYS_APP_ASSET_KEYS ${key})
  endforeach()
endfunction()

function(sys_app_asset_bundle)
  cmake_parse_arguments(B "" "TARGET;OUTPUT_DIR" "" ${ARGN})
  get_property(keys GLOBAL PROPERTY SYS_APP_ASSET_KEYS)
  set(outputs "")
  set(producers "")
  set(listing "")
  foreach(key ${keys})
    get_property(owner GLOBAL PROPERTY "SYS_APP_ASSET_OWNER:${key}")
    get_property(file GLOBAL PROPERTY "SYS_APP_ASSET_FILE:${key}")
    get_property(producer GLOBAL PROPERTY "SYS_APP_ASSET_TARGET:${key}")
    get_filename_component(folder ${B_OUTPUT_DIR}/${key} DIRECTORY)
    add_custom_command(OUTPUT ${B_OUTPUT_DIR}/${key}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${B_OUTPUT_DIR}/${key}
      DEPENDS ${file} ${producer}
      COMMENT "App asset ${key}"
      VERBATIM)
    list(APPEND outputs ${B_OUTPUT_DIR}/${key})
    if(producer)
      list(APPEND producers ${producer})
    endif()
    string(APPEND listing "${owner} ${key}\n")
  endforeach()
  file(GENERATE OUTPUT ${B_OUTPUT_DIR}.keys CONTENT "${listing}")
  add_custom_target(${B_TARGET} ALL DEPENDS ${outputs})
  if(producers)
    list(REMOVE_DUPLICATES producers)
    add_dependencies(${B_TARGET} ${producers})
  endif()
endfunction()
