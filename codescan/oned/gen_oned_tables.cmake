# Writes the linear symbologies' tables as C++ from their CSV data files.
#   cmake -DTABLES_DIR=<folder of the CSV files> -DOUTPUT=<file.cc> -P gen_oned_tables.cmake
# Every file is checked for its row count and every pattern for its element
# count, so a missing or truncated file stops the build.

function(read_rows file expected out)
  if(NOT EXISTS ${TABLES_DIR}/${file})
    message(FATAL_ERROR "${TABLES_DIR}/${file} is missing")
  endif()
  file(STRINGS ${TABLES_DIR}/${file} lines)
  list(POP_FRONT lines)  # header
  list(LENGTH lines count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${file}: ${count} rows, expected ${expected}")
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# "2331" -> "2, 3, 3, 1", checking the number of elements.
function(widths_list file text count out)
  string(LENGTH "${text}" n)
  if(NOT n EQUAL count OR NOT text MATCHES "^[1-9]+$")
    message(FATAL_ERROR "${file}: pattern '${text}' is not ${count} element widths")
  endif()
  set(items "")
  math(EXPR last "${n} - 1")
  foreach(k RANGE 0 ${last})
    string(SUBSTRING "${text}" ${k} 1 c)
    list(APPEND items ${c})
  endforeach()
  string(JOIN ", " joined ${items})
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The field of one CSV row (the rows hold no commas inside quotes except the
# quoted space, which has none either).
function(field row index out)
  string(REPLACE "," ";" f "${row}")
  list(GET f ${index} v)
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

function(check_index file row expected)
  field("${row}" 0 index)
  if(NOT index EQUAL expected)
    message(FATAL_ERROR "${file}: row ${expected} has index ${index}")
  endif()
endfunction()

# A character column: the quoted space appears as "\" \"".
function(char_of row out)
  field("${row}" 1 c)
  if(c STREQUAL "\" \"")
    set(c " ")
  endif()
  set(${out} "${c}" PARENT_SCOPE)
endfunction()

read_rows(code128.csv 107 rows)
set(code128 "")
set(n 0)
foreach(row ${rows})
  check_index(code128.csv "${row}" ${n})
  field("${row}" 1 w)
  widths_list(code128.csv ${w} 6 l)
  string(APPEND code128 "    {${l}},\n")
  math(EXPR n "${n} + 1")
endforeach()

foreach(sym code39 codabar)
  if(sym STREQUAL code39)
    set(count 44)
  else()
    set(count 20)
  endif()
  read_rows(${sym}.csv ${count} rows)
  set(${sym}_flags "")
  set(${sym}_chars "")
  set(n 0)
  foreach(row ${rows})
    check_index(${sym}.csv "${row}" ${n})
    char_of("${row}" c)
    field("${row}" 3 flags)
    string(APPEND ${sym}_flags "${flags}, ")
    string(APPEND ${sym}_chars "${c}")
    math(EXPR n "${n} + 1")
  endforeach()
endforeach()

read_rows(code93.csv 48 rows)
set(code93 "")
set(code93_chars "")
set(n 0)
foreach(row ${rows})
  check_index(code93.csv "${row}" ${n})
  char_of("${row}" c)
  field("${row}" 2 w)
  widths_list(code93.csv ${w} 6 l)
  string(APPEND code93 "    {${l}},\n")
  string(APPEND code93_chars "${c}")
  math(EXPR n "${n} + 1")
endforeach()

read_rows(ean_digits.csv 10 rows)
set(ean_l "")
set(ean_g "")
set(n 0)
foreach(row ${rows})
  check_index(ean_digits.csv "${row}" ${n})
  field("${row}" 1 lw)
  field("${row}" 2 gw)
  widths_list(ean_digits.csv ${lw} 4 l)
  widths_list(ean_digits.csv ${gw} 4 g)
  string(APPEND ean_l "    {${l}},\n")
  string(APPEND ean_g "    {${g}},\n")
  math(EXPR n "${n} + 1")
endforeach()

read_rows(ean13_first_digit_parity.csv 10 rows)
set(first_digit "")
set(n 0)
foreach(row ${rows})
  check_index(ean13_first_digit_parity.csv "${row}" ${n})
  field("${row}" 2 word)
  string(APPEND first_digit "${word}, ")
  math(EXPR n "${n} + 1")
endforeach()

read_rows(upce_parity.csv 10 rows)
set(upce0 "")
set(upce1 "")
set(n 0)
foreach(row ${rows})
  check_index(upce_parity.csv "${row}" ${n})
  field("${row}" 2 w0)
  field("${row}" 4 w1)
  string(APPEND upce0 "${w0}, ")
  string(APPEND upce1 "${w1}, ")
  math(EXPR n "${n} + 1")
endforeach()

read_rows(itf.csv 10 rows)
set(itf "")
set(n 0)
foreach(row ${rows})
  check_index(itf.csv "${row}" ${n})
  field("${row}" 1 w)
  widths_list(itf.csv ${w} 5 l)
  string(APPEND itf "    {${l}},\n")
  math(EXPR n "${n} + 1")
endforeach()

read_rows(guards.csv 8 rows)
set(guard_names "EAN/UPC:start_end_guard:3:kEanGuard" "EAN/UPC:middle_guard:5:kEanMiddleGuard"
    "UPC-E:end_guard:6:kUpceEndGuard" "ITF:start:4:kItfStart" "ITF:stop:3:kItfEnd")
set(guards "")
foreach(g ${guard_names})
  string(REPLACE ":" ";" parts "${g}")
  list(GET parts 0 sym)
  list(GET parts 1 name)
  list(GET parts 2 count)
  list(GET parts 3 cname)
  set(found "")
  foreach(row ${rows})
    field("${row}" 0 s)
    field("${row}" 1 nm)
    if(s STREQUAL sym AND nm STREQUAL name)
      field("${row}" 2 found)
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "guards.csv: no row for ${sym} ${name}")
  endif()
  widths_list(guards.csv ${found} ${count} l)
  string(APPEND guards "const int32_t ${cname}[${count}] = {${l}};\n")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated from the linear symbologies' data files by gen_oned_tables.cmake.
// Do not edit.
#include \"codescan/oned/oned_tables.h\"

namespace linnwader::oned {

const int32_t kCode128Patterns[107][6] = {
${code128}};
const int32_t kCode39Patterns[44] = {${code39_flags}};
const char kCode39Alphabet[] = \"${code39_chars}\";
const int32_t kCodabarPatterns[20] = {${codabar_flags}};
const char kCodabarAlphabet[] = \"${codabar_chars}\";
const int32_t kCode93Patterns[48][6] = {
${code93}};
const char kCode93Alphabet[] = \"${code93_chars}\";
const int32_t kEanDigitPatterns[20][4] = {
${ean_l}${ean_g}};
const int32_t kEan13FirstDigitParity[10] = {${first_digit}};
const int32_t kUpceParity[2][10] = {{${upce0}}, {${upce1}}};
const int32_t kItfDigits[10][5] = {
${itf}};
${guards}
}  // namespace linnwader::oned
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
