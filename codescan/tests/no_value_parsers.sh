#!/usr/bin/env bash
# The QR-only library links none of the value parsers and linear readers; the
# full one does (so the patterns are known to find them).
# Usage: no_value_parsers.sh <libcodescan.so> <libcodescanqr.so>
set -euo pipefail
pattern='linnwader::(ValueParser|Parse(Email|Url|Wifi|Vcard|Vcalendar|Mecard|Bizcard|Memory|DriverLicense|BoardingPass|ContentLines|CalendarDateTime|Mebkm)|SplitScheme|GetMecardField|NormalizeUrl|IsUrl|FieldReader)'
oned='linnwader::(OnedReader::|Decode(EanUpc|Codabar|Code128|Code39|Code93|Itf)\(|MakeOnedCandidate)'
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
full_oned=$(nm -C "$1" | grep -cE "$oned" || true)
qr_oned=$(nm -C "$2" | grep -E "$oned" || true)
if [ "$full_oned" -lt 8 ]; then
  echo "expected the linear readers in $1, found $full_oned symbols"
  exit 1
fi
if [ -n "$qr_oned" ]; then
  echo "linear readers linked into $2:"
  echo "$qr_oned"
  exit 1
fi
echo "$full value-parser and $full_oned linear-reader symbols in the full build, none in the QR-only build"
