# Writes the PDF417 symbol-character table as C++ from its CSV data file.
#   cmake -DTABLES_DIR=<folder of the CSV files> -DOUTPUT=<file.cc> -P gen_pdf417_tables.cmake
# The file must hold clusters 0, 3 and 6 with codewords 0 ... 928 each, in that
# order, every pattern 17 modules of 8 elements; anything else stops the build.

set(file ${TABLES_DIR}/codewords.csv)
if(NOT EXISTS ${file})
  message(FATAL_ERROR "${file} is missing")
endif()
file(STRINGS ${file} lines)
list(POP_FRONT lines)  # header
list(LENGTH lines count)
if(NOT count EQUAL 2787)
  message(FATAL_ERROR "codewords.csv: ${count} rows, expected 2787")
endif()

set(body "")
set(n 0)
foreach(row ${lines})
  string(REPLACE "," ";" f "${row}")
  list(GET f 0 cluster)
  list(GET f 1 codeword)
  list(GET f 2 pattern)
  list(GET f 4 widths)
  math(EXPR want_cluster "(${n} / 929) * 3")
  math(EXPR want_codeword "${n} % 929")
  if(NOT cluster EQUAL want_cluster OR NOT codeword EQUAL want_codeword)
    message(FATAL_ERROR "codewords.csv: row ${n} is cluster ${cluster} codeword ${codeword}, "
                        "expected ${want_cluster} ${want_codeword}")
  endif()
  if(NOT widths MATCHES "^[1-6][1-6][1-6][1-6][1-6][1-6][1-6][1-6]$")
    message(FATAL_ERROR "codewords.csv: row ${n} widths '${widths}' are not 8 elements")
  endif()
  if(NOT pattern MATCHES "^[0-9]+$" OR pattern LESS 65536 OR pattern GREATER_EQUAL 131072)
    message(FATAL_ERROR "codewords.csv: row ${n} pattern '${pattern}' is not 17 modules")
  endif()
  string(APPEND body "    {${pattern}, ${widths}},\n")
  math(EXPR n "${n} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated from codewords.csv by gen_pdf417_tables.cmake. Do not edit.
#include \"codescan/pdf417/pdf417_tables.h\"

namespace linnwader::pdf417 {

const CodewordPattern kCodewordPatterns[kSymbolCount] = {
${body}};

}  // namespace linnwader::pdf417
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
