/*
 * Draws a token symbol in stages: data values gain Reed-Solomon check codewords, the codewords are
 * spread into header and body bit arrays, and each set bit becomes a dot beside four square
 * patterns on a grey image. Positions come from tables in design units and are scaled to the
 * requested pixel size. The finished image can be written as PGM and passed through ImageMagick
 * for distortion.
 */
#include "codescan/testing/token_renderer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "codescan/rs/reed_solomon.h"
#include "codescan/token/token_reader.h"

namespace linnwader::testing {
namespace {

// Design units per module of the finder and alignment patterns, and the
// radius of a bit's dot: small enough to leave a module of light between
// the patterns and the nearest dots.
constexpr float kModule = 12;
constexpr float kDotRadius = 11;

void Fill(GrayImage* image, int32_t x, int32_t y, uint8_t value) {
  // Pixels outside the image are dropped, so a pattern or dot may overlap the edge.
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  image->pixels[static_cast<size_t>(y) * image->width + x] = value;
}

// Nested squares centred at (cx, cy) in pixels: `rings` half-widths in
// modules, dark, light, dark, ... from the outside in.
void DrawSquares(GrayImage* image, float cx, float cy, float module, const std::vector<float>& rings,
                 uint8_t dark, uint8_t light) {
  const float outer = rings.front() * module;
  for (int32_t y = static_cast<int32_t>(std::floor(cy - outer)); y <= cy + outer; ++y) {
    for (int32_t x = static_cast<int32_t>(std::floor(cx - outer)); x <= cx + outer; ++x) {
      // The larger of the two axis distances, measured from the pixel's centre, is constant along
      // a square outline, so comparing it with half-widths yields nested squares.
      const float d = std::max(std::fabs(x + 0.5f - cx), std::fabs(y + 0.5f - cy)) / module;
      if (d > rings.front()) continue;
      // The innermost square containing the pixel decides its shade, so half-widths must decrease.
      // With 3.5, 2.5, 1.5, a distance of 2 is within 2.5 but not 1.5: ring 1, light.
      size_t ring = 0;
      while (ring + 1 < rings.size() && d <= rings[ring + 1]) ++ring;
      Fill(image, x, y, ring % 2 == 0 ? dark : light);
    }
  }
}

void DrawDot(GrayImage* image, float cx, float cy, float radius, uint8_t dark) {
  for (int32_t y = static_cast<int32_t>(std::floor(cy - radius)); y <= cy + radius; ++y) {
    for (int32_t x = static_cast<int32_t>(std::floor(cx - radius)); x <= cx + radius; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      if (dx * dx + dy * dy <= radius * radius) Fill(image, x, y, dark);
    }
  }
}

bool Bit(const BitArray& bits, int32_t i) { return (bits.words[i / 64] >> (i % 64)) & 1; }

void SetBits(const std::vector<int32_t>& codewords, int32_t size, BitArray* bits) {
  bits->size = size;
  bits->words.assign((size + 63) / 64, 0);
  for (size_t i = 0; i < codewords.size(); ++i) {
    for (int b = 0; b < 8; ++b) {
      const int32_t n = static_cast<int32_t>(8 * i) + b;
      // Codeword bits at or beyond size are dropped. The 1 is 64 bits wide because the shift
      // reaches 63.
      if (n < size && ((codewords[i] >> b) & 1)) bits->words[n / 64] |= uint64_t{1} << (n % 64);
    }
  }
}

}  // namespace

std::vector<int32_t> ReedSolomonEncode(const std::vector<int32_t>& data, int32_t twoS) {
  const GF& field = GF::QRCodeField();
  GFPoly generator = field.GetOne();
  // Multiplies twoS factors of degree one, with consecutive powers of the field's generator as
  // roots. The product has degree twoS and leading coefficient 1.
  for (int32_t i = 0; i < twoS; ++i) {
    generator = generator.Multiply(GFPoly(&field, {1, field.Exp(i + field.generatorBase())}));
  }
  const std::vector<int32_t>& g = generator.coefficients();
  std::vector<int32_t> ec(twoS, 0);
  for (int32_t d : data) {
    // Polynomial long division, with ec holding the remainder. The factor is taken before the
    // shift, which discards the leading term it cancels; g[0] is 1 and therefore skipped.
    const int32_t factor = d ^ ec[0];
    std::rotate(ec.begin(), ec.begin() + 1, ec.end());
    ec.back() = 0;
    for (int32_t i = 0; i < twoS; ++i) ec[i] ^= field.Multiply(g[i + 1], factor);
  }
  std::vector<int32_t> out = data;
  out.insert(out.end(), ec.begin(), ec.end());
  return out;
}

std::vector<int32_t> ShortTokenCodewords(uint64_t v, uint8_t type) {
  std::vector<int32_t> data;
  for (int i = 7; i >= 0; --i) data.push_back(static_cast<int32_t>((v >> (8 * i)) & 0xFF));
  data.push_back(type);
  return ReedSolomonEncode(data, kTokenEcCodewords);
}

std::vector<int32_t> LongTokenCodewords(const std::vector<uint8_t>& w16, uint8_t type) {
  std::vector<int32_t> data(w16.begin(), w16.end());
  // Shorter input is filled with zero bytes and longer input is cut, so the type is always the
  // 17th codeword.
  data.resize(16, 0);
  data.push_back(type);
  return ReedSolomonEncode(data, kTokenEcCodewords);
}

std::vector<int32_t> TokenHeaderCodewords(int32_t form) { return ReedSolomonEncode({form}, 2); }

uint64_t ShortTokenValue(const std::vector<int>& digits, int length) {
  uint64_t v = static_cast<uint64_t>(length & 15) << 60;
  for (size_t d = 0; d < digits.size() && d < 10; ++d) {
    // Digit 0 occupies bits 54 to 59 and digit 9 bits 0 to 5, so ten digits fill the space under
    // the length. Further digits are ignored.
    v |= static_cast<uint64_t>(digits[d] & 63) << (54 - 6 * d);
  }
  return v;
}

TokenBits TokenBitsFrom(const std::vector<int32_t>& header, const std::vector<int32_t>& body) {
  TokenBits bits;
  SetBits(header, kTokenHeaderBits, &bits.header);
  // Has to follow SetBits, which resets the words. Only the first word is touched, so this relies
  // on the header fitting in 64 bits.
  for (int32_t i = 1; i < kTokenHeaderBits; i += 2) bits.header.words[0] ^= uint64_t{1} << i;
  SetBits(body, kTokenBodyBits, &bits.body);
  return bits;
}

void DrawFinderPattern(GrayImage* image, float x, float y, float module, bool inverted) {
  DrawSquares(image, x, y, module, {3.5f, 2.5f, 1.5f}, inverted ? 255 : 0, inverted ? 0 : 255);
}

GrayImage RenderToken(const TokenBits& bits, int32_t size, int32_t margin, bool inverted) {
  GrayImage image;
  image.width = image.height = size + 2 * margin;
  const uint8_t dark = inverted ? 255 : 0, light = inverted ? 0 : 255;
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, light);
  // A size of 750 gives 0.5 pixels per unit, making a 12-unit module 6 pixels wide.
  const float s = size / 1500.0f;
  auto px = [&](int16_t u) { return margin + u * s; };
  // Reference point 2 is left out here: it gets the smaller five-module pattern below instead of a
  // seven-module finder.
  for (int r : {0, 1, 3}) {
    DrawFinderPattern(&image, px(kTokenReferencePoints[r].x), px(kTokenReferencePoints[r].y),
                      kModule * s, inverted);
  }
  DrawSquares(&image, px(kTokenReferencePoints[2].x), px(kTokenReferencePoints[2].y), kModule * s,
              {2.5f, 1.5f, 0.5f}, dark, light);
  for (int32_t i = 0; i < kTokenHeaderBits && i < bits.header.size; ++i) {
    if (Bit(bits.header, i)) {
      DrawDot(&image, px(kTokenHeaderPoints[i].x), px(kTokenHeaderPoints[i].y), kDotRadius * s,
              dark);
    }
  }
  const auto& body = TokenBodyPoints();
  for (int32_t i = 0; i < kTokenBodyBits && i < bits.body.size; ++i) {
    if (Bit(bits.body, i)) DrawDot(&image, px(body[i].x), px(body[i].y), kDotRadius * s, dark);
  }
  return image;
}

void SavePgm(const GrayImage& image, const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P5\n" << image.width << " " << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
}

GrayImage Transformed(const GrayImage& image, const systest::TempDir& dir,
                      const std::string& operations) {
  const std::string file = dir.file("token.pgm");
  // The stream is closed when SavePgm returns, so convert reads a complete file. The name is
  // fixed, and a later call with the same directory overwrites it.
  SavePgm(image, file);
  return LoadGray(file, operations);
}

}  // namespace linnwader::testing
