# sys_embed_proto_text(OUTPUT <file.cc> SOURCE <message.textproto> MESSAGE <full.MessageName>
#                      PROTO <schema.proto> IMPORT_DIRS <dir> ... SYMBOL <name>
#                      [DEPENDS <file> ...] [COMMENT <text>])
#
# Writes <file.cc> defining `extern const char <name>[]`: the base64 text
# (standard alphabet, no line breaks) of the gzip form (no name or time stamp,
# so the bytes do not change between builds) of the message that `protoc
# --encode` makes of the text form in SOURCE with the schema PROTO (a path
# relative to one of IMPORT_DIRS). Protoc writes the fields in field-number
# order. The constant is rebuilt when the text, the schema or DEPENDS change;
# a text that does not encode fails the build with protoc's message.
function(sys_embed_proto_text)
  cmake_parse_arguments(E "" "OUTPUT;SOURCE;MESSAGE;PROTO;SYMBOL;COMMENT" "IMPORT_DIRS;DEPENDS" ${ARGN})
  foreach(required OUTPUT SOURCE MESSAGE PROTO SYMBOL IMPORT_DIRS)
    if(NOT E_${required})
      message(FATAL_ERROR "sys_embed_proto_text: ${required} is required")
    endif()
  endforeach()
  get_filename_component(source "${E_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(includes "")
  set(schema "")
  foreach(dir ${E_IMPORT_DIRS})
    list(APPEND includes "-I${dir}")
    if(NOT schema AND EXISTS "${dir}/${E_PROTO}")
      set(schema "${dir}/${E_PROTO}")
    endif()
  endforeach()
  if(NOT schema)
    message(FATAL_ERROR "sys_embed_proto_text: ${E_PROTO} is in none of ${E_IMPORT_DIRS}")
  endif()
  if(NOT E_COMMENT)
    set(E_COMMENT "Embedding ${E_SOURCE}")
  endif()
  list(JOIN includes " " include_args)
  add_custom_command(
    OUTPUT "${E_OUTPUT}"
    COMMAND bash -c "set -euo pipefail; text=$($<TARGET_FILE:protobuf::protoc> --encode=${E_MESSAGE} ${include_args} -I${Protobuf_INCLUDE_DIR} ${E_PROTO} < ${source} | gzip -c -n | base64 -w0); printf 'extern const char ${E_SYMBOL}[];\\nconst char ${E_SYMBOL}[] = \"%s\";\\n' \"$text\" > ${E_OUTPUT}"
    DEPENDS "${source}" "${schema}" ${E_DEPENDS} protobuf::protoc
    COMMENT "${E_COMMENT}"
    VERBATIM)
endfunction()
