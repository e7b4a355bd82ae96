// Built twice: with LINNWADER_QR_ONLY for the QR-only library, without it for
// the full one.
#include "codescan/driver/linnwader.h"

#include <cmath>
#include <utility>

#include "codescan/image/binarizer.h"
#include "codescan/qrcode/qrcode_reader.h"
#include "platform/log/log.h"
#ifndef LINNWADER_QR_ONLY
#include "codescan/aztec/aztec_reader.h"
#include "codescan/datamatrix/datamatrix_reader.h"
#include "codescan/driver/value_parser.h"
#include "codescan/oned/oned_reader.h"
#include "codescan/pdf417/pdf417_reader.h"
#include "codescan/token/token_reader.h"
#endif

namespace linnwader {
namespace {

// Takes a luminance picture to finished Barcode records. Recognize turns away pictures it cannot
// use, then gives each successful binarization to RunPass, which builds the run data before
// RecognizeInternal calls the readers on it. Both passes add to one Candidates list, and only
// after the second is that list cleaned, ordered and converted. The readers share one BwImage, so
// whoever sets its transposed flag has to clear it before the next reader runs.
constexpr bool kQrOnly =
#ifdef LINNWADER_QR_ONLY
    true;
#else
    false;
#endif

// A zero mask selects every reader that asks through here; otherwise one shared bit is enough.
bool Selected(int32_t formats, int32_t bits) { return formats == 0 || (formats & bits) != 0; }

void RunPass(BwImage* image, bool columnsAll, bool buildColumns, const Luminance& luminance,
             const RecognitionOptions& options, Candidates* candidates) {
  bool within = image->BuildRleImage();
  // The column build stands left of && so that it runs even when the row build reported false; the
  // other way round, short-circuiting would skip it.
  if (!kQrOnly && buildColumns) within = image->BuildColumnRleImage(columnsAll) && within;
  // A false result is only noted on the candidates; the readers below still run on the image.
  if (!within) {
    candidates->NoteBound("runs of binarized lines (rows, and columns)",
                          static_cast<size_t>(image->RunBudget()));
  }
  Linnwader::RecognizeInternal(image, luminance, options, candidates);
}

}  // namespace

bool IsFullBuild() { return !kQrOnly; }

void Linnwader::RecognizeInternal(BwImage* image, const Luminance& luminance,
                                  const RecognitionOptions& options, Candidates* candidates) {
  const int32_t formats = options.barcodeFormats;
  // Reads of the transposed image, whose points come back in image
  // coordinates once every reader has run.
  Candidates transposed;
  transposed.ShareBoundsOf(*candidates);
  image->transposed = false;
#ifndef LINNWADER_QR_ONLY
  if (Selected(formats, kOnedFormatsMask)) {
    OnedReader::DecodeRows(*image, options, candidates);
    // DecodeRows takes a const image, so this flag is what makes the second call read columns. It
    // is cleared again because the QR reader next uses the same image.
    image->transposed = true;
    OnedReader::DecodeRows(*image, options, &transposed);
    image->transposed = false;
  }
#endif
  if (Selected(formats, kFormatQrCode)) QrcodeReader::Decode(*image, options, candidates);
#ifndef LINNWADER_QR_ONLY
  // The token code runs only when asked for by its own bit.
  if ((formats & kFormatTokenCode) != 0) TokenCodeReader::Read(*image, candidates);
  if (Selected(formats, kFormatDataMatrix)) DataMatrixReader::Read(*image, options, candidates);
  if (Selected(formats, kFormatAztec)) AztecReader::Read(*image, options, candidates);
  if (Selected(formats, kFormatPdf417)) {
    Pdf417Reader::Read(*image, luminance, options.encodingsConverter, candidates);
    image->transposed = true;
    Pdf417Reader::Read(*image, luminance, options.encodingsConverter, &transposed);
    image->transposed = false;
  }
#else
  (void)luminance;
#endif
  // The swap has to come before Merge, since afterwards nothing tells these candidates from the
  // upright ones. A point read as (12, 300) becomes (300, 12).
  if (!transposed.empty()) {
    for (Candidate& c : transposed.list()) {
      for (Point& p : c.points) std::swap(p.x, p.y);
    }
    candidates->Merge(std::move(transposed));
  }
}

// A result that is neither a linear code with two points nor any code with at least four gets an
// empty list.
std::vector<Point> Linnwader::CornerPoints(const Candidate& candidate) {
  const std::vector<Point>& points = candidate.points;
  const size_t n = points.size();
  Point p[4];
  if (IsOnedFormat(candidate.format) && n == 2) {
    // A band 6 pixels wide around the single scan line.
    const float dx = points[1].x - points[0].x, dy = points[1].y - points[0].y;
    // Dividing by a third of the length makes (d, -e) a perpendicular of length 3. For (10, 50) to
    // (110, 50), d is 0 and e is 3, so the band runs from y 47 to y 53.
    const float f = std::sqrt(dx * dx + dy * dy) / 3;
    const float d = dy / f, e = dx / f;
    p[0] = {points[0].x + d, points[0].y - e};
    p[1] = {points[1].x + d, points[1].y - e};
    p[2] = {points[0].x - d, points[0].y + e};
    p[3] = {points[1].x - d, points[1].y + e};
  } else if (IsOnedFormat(candidate.format) && n >= 4) {
    // The first and last pairs span the symbol: six points give numbers 0, 1, 4 and 5.
    p[0] = points[0];
    p[1] = points[1];
    p[2] = points[n - 2];
    p[3] = points[n - 1];
  } else if (!IsOnedFormat(candidate.format) && n >= 4) {
    for (int i = 0; i < 4; ++i) p[i] = points[i];
  } else {
    return {};
  }
  // Insertion sort by x: stable, and well defined even for NaN coordinates.
  for (int i = 1; i < 4; ++i) {
    for (int k = i; k > 0 && p[k].x < p[k - 1].x; --k) std::swap(p[k], p[k - 1]);
  }
  // After the sort p[0] and p[1] are the two leftmost points, and in each pair the smaller y is
  // the top one.
  const bool leftSwap = p[1].y < p[0].y, rightSwap = p[3].y < p[2].y;
  const Point& topLeft = leftSwap ? p[1] : p[0];
  const Point& bottomLeft = leftSwap ? p[0] : p[1];
  const Point& topRight = rightSwap ? p[3] : p[2];
  const Point& bottomRight = rightSwap ? p[2] : p[3];
  return {topLeft, topRight, bottomRight, bottomLeft};
}

void Linnwader::Recognize(const Luminance& luminance, const RecognitionOptions& options,
                          std::vector<Barcode>* out) {
  // Rejected pictures leave `out` as it was, with whatever earlier calls appended.
  if (luminance.data == nullptr || luminance.width <= 0 || luminance.height <= 0 ||
      luminance.stride < luminance.width) {
    return;
  }
  if (!PictureWithinBounds(luminance.width, luminance.height)) {
    platform::log::Printf(platform::log::Priority::kWarn, kLogTag,
                          "a picture of %d x %d pixels is not read: more than %lld pixels or "
                          "%lld a side",
                          luminance.width, luminance.height,
                          static_cast<long long>(kMaxPicturePixels),
                          static_cast<long long>(kMaxPictureSide));
    return;
  }
  Candidates candidates;
  const int32_t formats = options.barcodeFormats;
  // One image for both passes: the second binarization reuses the bits and
  // the run storage of the first.
  BwImage image;
  // Column runs serve the readers that look at the transposed image, so a QR-only mask does
  // without them.
  const bool columns = formats == 0 || (formats & kOnedAndPdf417Mask) != 0;
  if (LocalBlockBinarizer::Binarize(luminance, &image)) {
    const bool all = formats == 0 || (formats & kFormatPdf417) != 0;
    RunPass(&image, all, columns, luminance, options, &candidates);
  }
  // Each binarizer may fail on its own; the other pass still counts.
  if (OnedBinarizer::Binarize(luminance, &image)) {
    RunPass(&image, false, columns, luminance, options, &candidates);
  }
  // Both passes can find the same symbol, so duplicates can only be removed once the two are done.
  candidates.Dedup();
  candidates.DropLinearInsideMatrix();
  candidates.Sort(luminance.width, luminance.height);
  for (const Candidate& c : candidates.list()) {
    Barcode barcode;
    barcode.format = c.format;
    barcode.rawValue = c.rawValue;
    barcode.rawBytes = c.rawBytes;
    barcode.confidenceScore = 0;
    barcode.isRecognized = true;
#ifdef LINNWADER_QR_ONLY
    barcode.valueFormat = kValueText;
    barcode.displayValue = barcode.rawValue;
#else
    // The parser works from format and rawValue, which therefore have to be filled in first.
    ValueParser::Parse(&barcode);
#endif
    barcode.cornerPoints = CornerPoints(c);
    out->push_back(std::move(barcode));
  }
}

}  // namespace linnwader
