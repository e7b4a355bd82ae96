#!/usr/bin/env bash
# The QR-only library links none of the value parsers; the full one does (so
# the pattern is known to find them).
# Usage: no_value_parsers.sh <libcodescan.so> <libcodescanqr.so>
set -euo pipefail
pattern='linnwader::(ValueParser|Parse(Email|Url|Wifi|Vcard|Vcalendar|Mecard|Bizcard|Memory|DriverLicense|BoardingPass|ContentLines|CalendarDateTime|Mebkm)|SplitScheme|GetMecardField|NormalizeUrl|IsUrl|FieldReader)'
full=$(nm -C "$1" | grep -cE "$pattern" || true)
qr=$(nm -C "$2" | grep -E "$pattern" || true)
if [ "$full" -lt 10 ]; then
  echo "expected the value parsers in $1, found $full symbols"
  exit 1
fi
if [ -n "$qr" ]; then
  echo "value parsers linked into $2:"
  echo "$qr"
  exit 1
fi
echo "$full value-parser symbols in the full build, none in the QR-only build"
