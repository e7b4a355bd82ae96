// codescan/oned/oned_tables.h
//
// The linear symbologies' patterns, as module widths per element or as
// wide/narrow flags (first element in the highest bit). Generated at build time
// from the CSV files in codescan/oned/tables/.
#pragma once

#include <cstdint>

namespace linnwader::oned {

// Values 0-105, then the first six elements of the stop (106).
extern const int32_t kCode128Patterns[107][6];
// 9-bit flags for kCode39Alphabet; the start/stop * is entry 39.
extern const int32_t kCode39Patterns[44];
extern const char kCode39Alphabet[];  // 44 characters
// 7-bit flags for kCodabarAlphabet.
extern const int32_t kCodabarPatterns[20];
extern const char kCodabarAlphabet[];  // 20 characters
// kCode93Alphabet's characters; a-d are the four shifts, 47 the start/stop.
extern const int32_t kCode93Patterns[48][6];
extern const char kCode93Alphabet[];  // 48 characters
// Digits 0-9 with L widths, then 0-9 with G widths.
extern const int32_t kEanDigitPatterns[20][4];
// Parity word of the six left digits (bit 5 = first, set = G) per first digit.
extern const int32_t kEan13FirstDigitParity[10];
// Parity word per number system (row) and check digit (column).
extern const int32_t kUpceParity[2][10];
extern const int32_t kItfDigits[10][5];
extern const int32_t kEanGuard[3];
extern const int32_t kEanMiddleGuard[5];
extern const int32_t kUpceEndGuard[6];
extern const int32_t kItfStart[4];
extern const int32_t kItfEnd[3];

}  // namespace linnwader::oned
