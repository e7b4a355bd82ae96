// The failure path of the bit-field writer (cadmo_registers/bit_field.h).
#include "cadmo_registers/bit_field.h"

#include "cadmo/check.h"

namespace cadmo_registers::bit_field_internal {

void FieldOutsideRecord(std::size_t words, BitField field) {
  const uint64_t field_end = uint64_t{field.first} + field.width;
  const uint64_t record_bits = uint64_t{words} * 32;
  // The checks run in order, so the first broken rule names the failure; the plain Fail after them
  // runs only when all three hold.
  CADMO_CHECK_GE_AT("cadmo_registers/bit_field", 12, field.width, 1u);
  CADMO_CHECK_LE_AT("cadmo_registers/bit_field", 13, field.width, 64u);
  // With 2 words, a field of width 8 starting at bit 60 ends at 68, past 64, and fails here.
  CADMO_CHECK_LE_AT("cadmo_registers/bit_field", 14, field_end, record_bits);
  ::cadmo::check_internal::Fail("cadmo_registers/bit_field", 15, "Check failed: field inside record");
}

}  // namespace cadmo_registers::bit_field_internal
