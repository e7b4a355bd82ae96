// Galois fields and Reed-Solomon decoding.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "codescan/rs/reed_solomon.h"

namespace linnwader {
namespace {

// Encodes data with the field's generator polynomial (roots a^b ... a^(b+twoS-1)).
std::vector<int32_t> Encode(const GF& field, const std::vector<int32_t>& data, int32_t twoS) {
  // Each factor x + a^(b+i) has leading coefficient 1, so the product has too, with twoS + 1
  // coefficients.
  GFPoly generator = field.GetOne();
  for (int32_t i = 0; i < twoS; ++i) {
    generator = generator.Multiply(GFPoly(&field, {1, field.Exp(field.generatorBase() + i)}));
  }
  // The remainder of data x^twoS / generator by long division.
  std::vector<int32_t> work(data.size() + twoS, 0);
  std::copy(data.begin(), data.end(), work.begin());
  // As the generator starts with 1, its first term clears work[i] and the rest reaches at most the
  // last element. After the loop only the last twoS values, the remainder, can be nonzero.
  for (size_t i = 0; i < data.size(); ++i) {
    const int32_t c = work[i];
    if (c == 0) continue;
    for (size_t j = 0; j < generator.coefficients().size(); ++j) {
      work[i + j] ^= field.Multiply(generator.coefficients()[j], c);
    }
  }
  std::vector<int32_t> codeword = data;
  // Appending the remainder also subtracts it, since both are XOR here. The code word is thus
  // divisible by the generator and all its syndromes are zero.
  codeword.insert(codeword.end(), work.end() - twoS, work.end());
  return codeword;
}

TEST(GaloisField, TablesAndArithmetic) {
  const GF& qr = GF::QRCodeField();
  // Eight doublings of 1 reach 256, reduced to 256 ^ 285 = 29; for Data Matrix below, 256 ^ 301 =
  // 45.
  EXPECT_EQ(qr.Exp(8), 29);
  EXPECT_EQ(qr.Multiply(2, 128), 29);
  EXPECT_EQ(qr.Exp(255), 1);  // the last entry equals the first
  EXPECT_EQ(GF::DataMatrixField().Exp(8), 45);
  for (const GF* f : {&GF::QRCodeField(), &GF::DataMatrixField(), &GF::AztecParameterField(),
                      &GF::AztecData64Field(), &GF::AztecData1024Field(), &GF::AztecData4096Field()}) {
    // All powers below the last exponent must differ. A polynomial that is not primitive would
    // repeat early and leave elements without a logarithm.
    std::set<int32_t> seen;
    for (int32_t i = 0; i < f->size() - 1; ++i) seen.insert(f->Exp(i));
    EXPECT_EQ(static_cast<int32_t>(seen.size()), f->size() - 1) << "primitive element of m=" << f->fieldBits();
    for (int32_t a = 1; a < f->size(); a += 7) EXPECT_EQ(f->Multiply(a, f->Inverse(a)), 1);
  }
  // Repeated calls must return the same object: the random-error test below tells fields apart by
  // address.
  EXPECT_EQ(&GF::QRCodeField(), &GF::QRCodeField());
}

TEST(GaloisField, Polynomials) {
  const GF& f = GF::QRCodeField();
  const GFPoly p(&f, {0, 0, 3, 1});  // leading zeros dropped
  EXPECT_EQ(p.Degree(), 1);
  // One zero stays, so the zero polynomial has degree 0 rather than -1.
  EXPECT_EQ(GFPoly(&f, {0, 0}).Degree(), 0);
  EXPECT_TRUE(GFPoly(&f, {0, 0}).IsZero());
  EXPECT_EQ(p.EvaluateAt(0), 1);
  EXPECT_EQ(p.EvaluateAt(1), 3 ^ 1);
  EXPECT_EQ(p.EvaluateAt(2), f.Multiply(3, 2) ^ 1);
  EXPECT_EQ(p.AddOrSubtract(p).IsZero(), true);
  EXPECT_EQ(p.AddOrSubtract(f.GetZero()).coefficients(), p.coefficients());
  EXPECT_EQ(p.Multiply(0).IsZero(), true);
  EXPECT_EQ(p.Multiply(1).coefficients(), p.coefficients());
  EXPECT_EQ(p.MultiplyByMonomial(2, 1).coefficients(), (std::vector<int32_t>{3, 1, 0, 0}));
  EXPECT_TRUE(f.BuildMonomial(5, 0).IsZero());
  const GFPoly q = p.Multiply(GFPoly(&f, {1, 1}));
  // (3x + 1)(x + 1) has the middle coefficient 3 ^ 1 = 2, where an integer product would have 4.
  EXPECT_EQ(q.coefficients(), (std::vector<int32_t>{3, 3 ^ 1, 1}));
}

TEST(ReedSolomon, CleanCodeWordsDecodeUnchanged) {
  const GF& f = GF::QRCodeField();
  std::vector<int32_t> cw = Encode(f, {32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236}, 13);
  const std::vector<int32_t> original = cw;
  ReedSolomonDecoder decoder(&f);
  // Thirteen data and thirteen check codewords, all syndromes zero: Decode returns before the
  // Euclidean step.
  EXPECT_TRUE(decoder.Decode(13, &cw));
  EXPECT_EQ(cw, original);
}

TEST(ReedSolomon, RandomErrorsUpToCapacityAreCorrectedAndBeyondNeverGiveWrongData) {
  struct Field {
    const GF* field;
    int32_t dataCount, twoS;
  } fields[] = {
      {&GF::QRCodeField(), 19, 7},   {&GF::QRCodeField(), 16, 10}, {&GF::QRCodeField(), 45, 30},
      {&GF::DataMatrixField(), 8, 10}, {&GF::AztecData64Field(), 20, 12},
      {&GF::AztecParameterField(), 2, 5}, {&GF::AztecData1024Field(), 30, 20},
  };
  // The fixed seed repeats the same blocks and errors on every run.
  std::mt19937 random(77);
  for (const Field& setup : fields) {
    const GF& f = *setup.field;
    ReedSolomonDecoder decoder(&f);
    int corrected = 0, refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<int32_t> data(setup.dataCount);
      for (auto& d : data) d = static_cast<int32_t>(random() % f.size());
      const std::vector<int32_t> good = Encode(f, data, setup.twoS);
      const int32_t n = static_cast<int32_t>(good.size());
      // Cycles through 0 to twoS + 2 errors. With twoS = 7 that is 0 to 9, of which up to 3 must
      // be corrected.
      const int32_t errors = trial % (setup.twoS + 3);  // 0 ... beyond capacity
      std::vector<int32_t> received = good;
      // A set, so that the error count is a count of distinct codewords.
      std::set<int32_t> positions;
      while (static_cast<int32_t>(positions.size()) < std::min(errors, n)) positions.insert(random() % n);
      // The XOR value runs from 1 to size - 1, never 0, so each chosen codeword really changes and
      // stays in the field.
      for (int32_t p : positions) received[p] ^= 1 + static_cast<int32_t>(random() % (f.size() - 1));
      const bool ok = decoder.Decode(setup.twoS, &received);
      if (errors <= setup.twoS / 2) {
        ASSERT_TRUE(ok) << errors << " errors, twoS " << setup.twoS;
        // Compares the whole block: errors in check codewords must be repaired as well.
        ASSERT_EQ(received, good);
        ++corrected;
      } else if (ok && received != good) {
        // Beyond capacity a success is still a code word (the nearest one).
        // Over GF(256) with seven or more check codewords, as QR blocks have,
        // another code word is out of reach of random errors.
        std::vector<int32_t> again = received;
        // Decoding the result again must succeed and change nothing, which shows that it is a code
        // word although not the one sent.
        ASSERT_TRUE(decoder.Decode(setup.twoS, &again));
        ASSERT_EQ(again, received);
        ASSERT_FALSE(setup.field == &GF::QRCodeField()) << "wrong data reported as corrected";
      } else if (!ok) {
        ++refused;
      }
    }
    // Both outcomes must occur for every setup, or the checks above could pass without having been
    // exercised.
    EXPECT_GT(corrected, 0);
    EXPECT_GT(refused, 0);
  }
}

TEST(ReedSolomon, PreconditionsAndByteDecoding) {
  ReedSolomonDecoder qr(&GF::QRCodeField());
  // All zeros is a code word of any length, so only the limit on twoS decides the next results:
  // 256 roots are too many for base 0, and 255 too many for base 1.
  std::vector<int32_t> cw(300, 0);
  EXPECT_FALSE(qr.Decode(256, &cw));
  EXPECT_TRUE(qr.Decode(255, &cw));
  ReedSolomonDecoder dm(&GF::DataMatrixField());
  EXPECT_FALSE(dm.Decode(255, &cw));
  std::vector<int32_t> shortBlock(4, 0);
  // Five check codewords cannot fit in a block of four.
  EXPECT_FALSE(qr.Decode(5, &shortBlock));
  // 300 is beyond the 256 elements of the field and would index past its tables.
  std::vector<int32_t> outOfField = {300, 0, 0};
  EXPECT_FALSE(qr.Decode(2, &outOfField));

  std::vector<int32_t> block = Encode(GF::QRCodeField(), {1, 2, 3, 4, 5}, 6);
  // One wrong data codeword, 2 ^ 0x55 = 87, where six check codewords can correct three.
  block[1] ^= 0x55;
  std::vector<uint8_t> bytes(block.begin(), block.end()), data;
  ASSERT_TRUE(qr.DecodeBytes(bytes, 6, &data));
  // Of the eleven codewords only the first 11 - 6 = 5 are returned.
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace linnwader
