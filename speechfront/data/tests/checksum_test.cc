/*
 * Checks ComputeDataFileChecksum against an independent shell pipeline and against boundary
 * inputs. One helper pipes a buffer, less its 23-byte tail, through the tools; another calls the
 * library and turns its result into a string. Both give 22 characters for a digest, so the tests
 * can compare plain strings.
 */
#include "speechfront/data/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/systest/tool.h"

namespace speech_fendle {
namespace {

// The checksum as the command-line tools compute it: the MD5 digest of the file
// less its last 23 bytes, base64url without padding.
std::string ChecksumFromTools(const std::vector<uint8_t>& file) {
  // The subtraction is unsigned, so the file needs at least 23 bytes; the smallest size passed in
  // is 24, which leaves one byte to digest.
  const systest::ToolResult r = systest::RunShell(
      "openssl md5 -binary | basenc --base64url",
      std::string_view(reinterpret_cast<const char*>(file.data()), file.size() - 23));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A 16-byte digest encodes to 24 characters ending in two '=', so stripping those and the
  // newline leaves 22.
  std::string text = r.out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '=')) text.pop_back();
  return text;
}

std::string Checksum(const std::vector<uint8_t>& file) {
  char out[kDataFileChecksumSize];
  if (!ComputeDataFileChecksum(file.data(), file.size(), out)) return "<none>";
  EXPECT_EQ(out[22], '\0');
  return std::string(out, 22);
}

TEST(DataFileChecksum, MatchesTheCommandLineDigestOverRandomFiles) {
  std::mt19937 random(7);
  for (size_t size : {24u, 100u, 4096u, 100003u}) {
    std::vector<uint8_t> file(size);
    for (uint8_t& byte : file) byte = static_cast<uint8_t>(random());
    std::string expected = ChecksumFromTools(file);
    ASSERT_EQ(expected.size(), 22u);
    EXPECT_EQ(Checksum(file), expected) << size;
  }
}

TEST(DataFileChecksum, ExcludesTheLast23BytesWhateverTheyHold) {
  std::vector<uint8_t> a(200, 0x42);
  std::vector<uint8_t> b = a;
  // Indices 177 to 199 receive their own value, none of which equals 0x42 (66), so the whole tail
  // differs.
  for (size_t i = b.size() - 23; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Checksum(a), Checksum(b));
  // Index 176 is the last byte the digest covers.
  b[b.size() - 24] ^= 1;
  EXPECT_NE(Checksum(a), Checksum(b));
}

TEST(DataFileChecksum, ABufferOf23BytesIsTheDigestOfNothingAndShorterOnesHaveNone) {
  // MD5 of the empty input, d41d8cd98f00b204e9800998ecf8427e, in base64url.
  EXPECT_EQ(Checksum(std::vector<uint8_t>(23, 0xFF)), "1B2M2Y8AsgTpgAmY7PhCfg");
  EXPECT_EQ(Checksum(std::vector<uint8_t>(22, 0xFF)), "<none>");
  EXPECT_EQ(Checksum({}), "<none>");
}

}  // namespace
}  // namespace speech_fendle
