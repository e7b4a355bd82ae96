// codescan/driver/value_parser.h
//
// linnwader::ValueParser::Parse classifies a result's text into a value format
// and fills its display value (full build only).
#pragma once

#include "codescan/common/barcode.h"

namespace linnwader {

class ValueParser {
 public:
  static void Parse(Barcode* barcode);
};

}  // namespace linnwader
