# Writes the QR code's static tables as C++ from the symbology's CSV data files.
#   cmake -DTABLES_DIR=<folder of the CSV files> -DOUTPUT=<file.cc> -P gen_qr_tables.cmake
# Every file is checked for its row count, so a truncated file stops the build.

function(read_rows file expected out)
  file(STRINGS ${TABLES_DIR}/${file} lines)
  list(POP_FRONT lines)  # header
  list(LENGTH lines count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${file}: ${count} rows, expected ${expected}")
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

read_rows(format_info.csv 32 format_rows)
set(format "")
set(expected_index 0)
foreach(row ${format_rows})
  string(REPLACE "," ";" f "${row}")
  list(GET f 0 index)
  list(GET f 1 code)
  if(NOT index EQUAL expected_index)
    message(FATAL_ERROR "format_info.csv: row ${expected_index} has index ${index}")
  endif()
  math(EXPR expected_index "${expected_index} + 1")
  string(APPEND format "    ${code},\n")
endforeach()

read_rows(version_info.csv 34 version_rows)
set(version "")
foreach(row ${version_rows})
  string(REPLACE "," ";" f "${row}")
  list(GET f 1 code)
  string(APPEND version "    ${code},\n")
endforeach()

read_rows(alignment_centers.csv 40 alignment_rows)
set(alignment "")
foreach(row ${alignment_rows})
  string(REPLACE "," ";" f "${row}")
  list(SUBLIST f 2 7 centres)
  string(JOIN ", " centres ${centres})
  string(APPEND alignment "    {${centres}},\n")
endforeach()

read_rows(ec_blocks.csv 160 ec_rows)
set(ec "")
set(levels L M Q H)
set(n 0)
foreach(row ${ec_rows})
  string(REPLACE "," ";" f "${row}")
  math(EXPR level_index "${n} % 4")
  list(GET levels ${level_index} want)
  list(GET f 1 level)
  if(NOT level STREQUAL want)
    message(FATAL_ERROR "ec_blocks.csv: row ${n} has level ${level}, expected ${want}")
  endif()
  list(SUBLIST f 2 5 values)
  string(JOIN ", " values ${values})
  if(level_index EQUAL 0)
    string(APPEND ec "    {")
  endif()
  string(APPEND ec "{${values}}")
  if(level_index EQUAL 3)
    string(APPEND ec "},\n")
  else()
    string(APPEND ec ", ")
  endif()
  math(EXPR n "${n} + 1")
endforeach()

read_rows(versions.csv 40 version_total_rows)
set(totals "")
foreach(row ${version_total_rows})
  string(REPLACE "," ";" f "${row}")
  list(GET f 2 total)
  string(APPEND totals "    ${total},\n")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated from the QR data files by gen_qr_tables.cmake. Do not edit.
#include \"codescan/qrcode/qr_tables.h\"

namespace linnwader::qrcode {

const uint16_t kFormatInfoDecodeLookup[32] = {
${format}};

const uint32_t kVersionDecodeInfo[34] = {
${version}};

const uint8_t kAlignmentPatternCenters[40][7] = {
${alignment}};

const uint8_t kEcbBlocks[40][4][5] = {
${ec}};

const int32_t kTotalCodewordsByVersion[40] = {
${totals}};

}  // namespace linnwader::qrcode
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
