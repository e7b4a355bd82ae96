# sys_embed_proto_text(OUTPUT <file.cc> SOURCE <message.textproto> MESSAGE <full.MessageName>
#                      PROTO <schema.proto> [IMPORT_DIRS <dir> ...] [PROTO_LIBRARIES <lib> ...]
#                      SYMBOL <name> [DEPENDS <file> ...] [COMMENT <text>])
#
# Writes <file.cc> defining `extern const char <name>[]`: the base64 text
# (standard alphabet, no line breaks) of the gzip form (no name or time stamp,
# so the bytes do not change between builds) of the message that `protoc
# --encode` makes of the text form in SOURCE with the schema PROTO (a path
# relative to one of IMPORT_DIRS, or to the import path of the proto libraries
# PROTO_LIBRARIES, which follows IMPORT_DIRS and is read when the build is
# generated, see sys_proto_library). Protoc writes the fields in field-number
# order. The constant is rebuilt when the text, the schema, the libraries'
# schemas or DEPENDS change; a text that does not encode fails the build with
# protoc's message.

# The shared steps: gzip without name or time stamp, then base64 on one line;
# and the writing of the constant from the shell variable `text`.
set(_sys_embed_gzip_base64 "gzip -c -n | base64 -w0")
function(_sys_embed_write_step out symbol output)
  set(${out} "printf 'extern const char ${symbol}[];\\nconst char ${symbol}[] = \"%s\";\\n' \"$text\" > ${output}"
      PARENT_SCOPE)
endfunction()

function(sys_embed_proto_text)
  cmake_parse_arguments(E "" "OUTPUT;SOURCE;MESSAGE;PROTO;SYMBOL;COMMENT" "IMPORT_DIRS;PROTO_LIBRARIES;DEPENDS" ${ARGN})
  foreach(required OUTPUT SOURCE MESSAGE PROTO SYMBOL)
    if(NOT E_${required})
      message(FATAL_ERROR "sys_embed_proto_text: ${required} is required")
    endif()
  endforeach()
  if(NOT E_IMPORT_DIRS AND NOT E_PROTO_LIBRARIES)
    message(FATAL_ERROR "sys_embed_proto_text: IMPORT_DIRS or PROTO_LIBRARIES is required")
  endif()
  get_filename_component(source "${E_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(includes "")
  set(schema "")
  foreach(dir ${E_IMPORT_DIRS})
    list(APPEND includes "-I${dir}")
    if(NOT schema AND EXISTS "${dir}/${E_PROTO}")
      set(schema "${dir}/${E_PROTO}")
    endif()
  endforeach()
  # A schema of the proto libraries is among their files.
  set(library_files "")
  foreach(library ${E_PROTO_LIBRARIES})
    list(APPEND includes "-I$<JOIN:$<TARGET_PROPERTY:${library},SYS_PROTO_ROOTS>, -I>")
    list(APPEND library_files "$<TARGET_PROPERTY:${library},SYS_PROTO_FILES>")
  endforeach()
  if(NOT schema AND NOT E_PROTO_LIBRARIES)
    message(FATAL_ERROR "sys_embed_proto_text: ${E_PROTO} is in none of ${E_IMPORT_DIRS}")
  endif()
  if(NOT E_COMMENT)
    set(E_COMMENT "Embedding ${E_SOURCE}")
  endif()
  list(JOIN includes " " include_args)
  _sys_embed_write_step(write "${E_SYMBOL}" "${E_OUTPUT}")
  add_custom_command(
    OUTPUT "${E_OUTPUT}"
    COMMAND bash -c "set -euo pipefail; text=$($<TARGET_FILE:protobuf::protoc> --encode=${E_MESSAGE} ${include_args} -I${Protobuf_INCLUDE_DIR} ${E_PROTO} < ${source} | ${_sys_embed_gzip_base64}); ${write}"
    DEPENDS "${source}" ${schema} ${library_files} ${E_DEPENDS} protobuf::protoc
    COMMENT "${E_COMMENT}"
    VERBATIM)
endfunction()

# sys_embed_file(OUTPUT <file.cc> SOURCE <file> SYMBOL <name> [COMMENT <text>])
#
# The same constant for the bytes of a plain file: the base64 text of its gzip
# form, rebuilt when the file changes.
function(sys_embed_file)
  cmake_parse_arguments(E "" "OUTPUT;SOURCE;SYMBOL;COMMENT" "" ${ARGN})
  foreach(required OUTPUT SOURCE SYMBOL)
    if(NOT E_${required})
      message(FATAL_ERROR "sys_embed_file: ${required} is required")
    endif()
  endforeach()
  get_filename_component(source "${E_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT E_COMMENT)
    set(E_COMMENT "Embedding ${E_SOURCE}")
  endif()
  _sys_embed_write_step(write "${E_SYMBOL}" "${E_OUTPUT}")
  add_custom_command(
    OUTPUT "${E_OUTPUT}"
    COMMAND bash -c "set -euo pipefail; text=$(< ${source} ${_sys_embed_gzip_base64}); ${write}"
    DEPENDS "${source}"
    COMMENT "${E_COMMENT}"
    VERBATIM)
endfunction()
