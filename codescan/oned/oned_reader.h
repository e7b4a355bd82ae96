// codescan/oned/oned_reader.h
//
// linnwader::OnedReader: the linear symbologies (Codabar, Code 128, Code 39,
// Code 93, EAN-13, UPC-A, EAN-8, UPC-E, ITF), read from the run lengths of
// the rows of a binarized image, each row in both directions. A symbol is
// kept only when enough scans agree on it.
//
// Every reader takes one row in one direction and reports at most one symbol,
// the first that passes all tests scanning from the row's start. It resets the
// candidate first; an empty raw value means nothing was found.
//
// Example:
//   Candidates found;
//   image.transposed = false;
//   OnedReader::DecodeRows(image, options, &found);   // rows
//   image.transposed = true;
//   OnedReader::DecodeRows(image, options, &columns); // columns, x and y swapped
#pragma once

#include <cstdint>
#include <string>

#include "codescan/common/barcode.h"
#include "codescan/driver/candidates.h"
#include "codescan/image/bw_image.h"

namespace linnwader {

class OnedReader {
 public:
  // Every line of the image's current view, forward and reversed; the
  // candidates with enough agreeing scans are merged into `out`.
  static void DecodeRows(const BwImage& image, const RecognitionOptions& options,
                         Candidates* out);
  // The enabled readers on one line in one direction.
  static void DecodeRow(const ImageRow& row, const RecognitionOptions& options,
                        Candidates* rowCandidates);
  // The fewest agreeing scans a candidate of `format` needs.
  static int32_t MinConsistentLines(int32_t format, const OnedRecognitionOptions& options);
};

void DecodeEanUpc(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate);
void DecodeCodabar(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate);
void DecodeCode128(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate);
void DecodeCode39(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate);
void DecodeCode93(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate);
void DecodeItf(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate);

// Fills a one-scan candidate: the text as raw value and bytes, and the points
// (start of `firstRun`, row index) and (start of `endRun`, row index), the
// latter clipped to the end of the row's last run.
void MakeOnedCandidate(const std::string& text, int32_t format, int32_t firstRun,
                       int32_t endRun, const ImageRow& row, Candidate* candidate);

namespace oned {

// The variance of `n` runs against a pattern in modules, in fixed point with
// 8 fractional bits; INT32_MAX when they do not match.
int32_t PatternMatchVariance(const int32_t* runs, const int32_t* pattern, int n,
                             int32_t maxIndividualVariance);
// The full-ASCII reading of Code 39 text; empty when a pair is invalid.
std::string DecodeCode39Extended(const std::string& text);
// The same for Code 93 text, whose shifts are written a, b, c, d.
std::string DecodeCode93Extended(const std::string& text);
// The character of seven Codabar widths, or 0.
char DecodeCodabarChar(const int32_t* widths);
// The wide/narrow flags of nine Code 39 widths, or -1.
int32_t DecodeCode39Pattern(const int32_t* widths);
bool EanChecksumOk(const std::string& digits);
std::string ExpandUpce(const std::string& upce);

}  // namespace oned
}  // namespace linnwader
