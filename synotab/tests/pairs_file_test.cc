/*
 * Checks the pairs file embedded in this program against the file on disk, then builds a table
 * from it. SYNOTAB_PAIRS_FILE names the disk copy, and cat and md5sum supply the expected bytes
 * and digest independently of the embedding. The remaining checks cover the section that holds the
 * group pointer and the number of pairs that qualify.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/tz/embedded_files.h"
#include "testing/systest/tool.h"
#include "gtest/gtest.h"
#include "platform/log/log.h"
#include "synotab/table/synonym_table.h"

namespace synotab {
// Without extern, a const object at namespace scope would have internal linkage and could not name
// a definition in another source file.
extern const base::EmbeddedFileToc kSynonymPairs[];
extern const base::EmbeddedFileToc* const kSynonymPairsToc;
}  // namespace synotab

// Bounds of the section, defined by the linker because its name is a C identifier.
extern "C" const char __start_filewrapper_toc[];
// The address one past the section's last byte, hence the strict comparison in the test.
extern "C" const char __stop_filewrapper_toc[];

namespace synotab {
namespace {

// High half first and in small letters, to match md5sum's output: byte 0xa7 becomes "a7".
std::string ToHex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

TEST(PairsFile, IsEmbeddedWithItsDigestAndAnEndEntry) {
  const std::string path = std::getenv("SYNOTAB_PAIRS_FILE");
  const base::EmbeddedFileToc& entry = kSynonymPairs[0];
  EXPECT_STREQ(entry.name, "synonym_pairs.txt");
  const systest::ToolResult cat = systest::RunTool({"cat", path});
  const systest::ToolResult md5sum = systest::RunTool({"md5sum", path});
  EXPECT_TRUE(cat.ok()) << cat.err;
  EXPECT_TRUE(md5sum.ok()) << md5sum.err;
  EXPECT_EQ(std::string_view(entry.data, entry.size), cat.out);
  // md5sum prints the file name after the digest, so only the 32 digits are compared.
  EXPECT_EQ(ToHex(entry.md5, sizeof entry.md5), md5sum.out.substr(0, 32));
  const base::EmbeddedFileToc zero = {};
  EXPECT_EQ(std::memcmp(&kSynonymPairs[1], &zero, sizeof zero), 0);
}

TEST(PairsFile, TheGroupPointerLivesInTheFileWrapperSection) {
  EXPECT_EQ(kSynonymPairsToc, kSynonymPairs);
  const char* pointer = reinterpret_cast<const char*>(&kSynonymPairsToc);
  EXPECT_GE(pointer, __start_filewrapper_toc);
  EXPECT_LT(pointer, __stop_filewrapper_toc);
}

TEST(PairsFile, TheShippedFileHoldsOnePairAboveTheThreshold) {
  platform::log::CaptureSink log;
  SynonymTable table;
  const base::EmbeddedFileToc& entry = kSynonymPairs[0];
  table.Build(std::string_view(entry.data, entry.size), kScoreThreshold);
  EXPECT_EQ(table.size(), 2u);                    // both words of the one pair
  EXPECT_EQ(log.Texts(kLogTag).size(), 1u);       // the empty piece after the last line feed
}

}  // namespace
}  // namespace synotab
