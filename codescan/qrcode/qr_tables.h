// codescan/qrcode/qr_tables.h
//
// The QR code's static tables (generated at build time from the symbology's
// data files):
//  - kFormatInfoDecodeLookup: the 15-bit format information of data value i,
//    already XORed with the mask 0x5412;
//  - kVersionDecodeInfo: the 18-bit version information of versions 7 ... 40;
//  - kAlignmentPatternCenters: per version, the alignment-pattern centre
//    coordinates, ended by 0;
//  - kEcbBlocks: per version and level (L, M, Q, H): ecCodewordsPerBlock,
//    count1, dataCodewords1, count2, dataCodewords2;
//  - kTotalCodewordsByVersion: the codeword capacity of each version.
#pragma once

#include <cstdint>

namespace linnwader::qrcode {

extern const uint16_t kFormatInfoDecodeLookup[32];
extern const uint32_t kVersionDecodeInfo[34];
extern const uint8_t kAlignmentPatternCenters[40][7];
extern const uint8_t kEcbBlocks[40][4][5];
extern const int32_t kTotalCodewordsByVersion[40];

}  // namespace linnwader::qrcode
