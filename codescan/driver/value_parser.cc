#include "codescan/driver/value_parser.h"

namespace linnwader {

// Every text is plain text until the value-format parsers are in place.
void ValueParser::Parse(Barcode* barcode) {
  barcode->valueFormat = kValueText;
  barcode->displayValue = barcode->rawValue;
}

}  // namespace linnwader
