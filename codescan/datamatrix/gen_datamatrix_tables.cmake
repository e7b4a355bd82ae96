# Writes the Data Matrix size table as C++ from the symbology's CSV data file.
#   cmake -DTABLES_DIR=<folder of symbol_sizes.csv> -DOUTPUT=<file.cc> -P gen_datamatrix_tables.cmake
# The row count, the index order and each row's codeword sums are checked, so a
# truncated or edited file stops the build.

file(STRINGS ${TABLES_DIR}/symbol_sizes.csv lines)
list(POP_FRONT lines)  # header
list(LENGTH lines count)
if(NOT count EQUAL 48)
  message(FATAL_ERROR "symbol_sizes.csv: ${count} rows, expected 48")
endif()

set(rows "")
set(expected_index 1)
foreach(row ${lines})
  string(REPLACE "," ";" f "${row}")
  list(LENGTH f fields)
  if(NOT fields EQUAL 18)
    message(FATAL_ERROR "symbol_sizes.csv: row ${expected_index} has ${fields} fields")
  endif()
  list(GET f 0 index)
  if(NOT index EQUAL expected_index)
    message(FATAL_ERROR "symbol_sizes.csv: row ${expected_index} has index ${index}")
  endif()
  list(GET f 1 symbolRows)
  list(GET f 2 symbolColumns)
  list(GET f 3 regionRows)
  list(GET f 4 regionColumns)
  list(GET f 8 dataCodewords)
  list(GET f 11 ecPerBlock)
  list(GET f 12 count1)
  list(GET f 13 data1)
  list(GET f 14 count2)
  list(GET f 15 data2)
  list(GET f 16 total)
  math(EXPR sum "${count1} * (${data1} + ${ecPerBlock}) + ${count2} * (${data2} + ${ecPerBlock})")
  math(EXPR dataSum "${count1} * ${data1} + ${count2} * ${data2}")
  if(NOT sum EQUAL total OR NOT dataSum EQUAL dataCodewords)
    message(FATAL_ERROR "symbol_sizes.csv: row ${index}: the blocks do not add up to the totals")
  endif()
  string(APPEND rows "    {${symbolRows}, ${symbolColumns}, ${regionRows}, ${regionColumns}, "
                     "${ecPerBlock}, {{${count1}, ${data1}}, {${count2}, ${data2}}}},\n")
  math(EXPR expected_index "${expected_index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated from symbol_sizes.csv by gen_datamatrix_tables.cmake. Do not edit.
#include \"codescan/datamatrix/datamatrix_reader.h\"

namespace linnwader::datamatrix {

const DataMatrixVersion kVersions[kVersionCount] = {
${rows}};

}  // namespace linnwader::datamatrix
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
