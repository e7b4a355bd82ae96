/*
 * Binds the shared systest::ProtocTool to the schemas under ISP_PROTO_ROOT, listed once at
 * construction, and adds an encoding that ends in a file.
 */
#include "ispture/testing/protoc_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace cadmo::testing {
namespace {

// Every schema file, relative to the schema root.
std::vector<std::string> AllSchemas() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ISP_PROTO_ROOT)) {
    if (entry.path().extension() == ".proto") {
      files.push_back(std::filesystem::relative(entry.path(), ISP_PROTO_ROOT).string());
    }
  }
  return files;
}

}  // namespace

ProtocTool::ProtocTool() : systest::ProtocTool({ISP_PROTO_ROOT}, AllSchemas()) {}

void ProtocTool::encodeToFile(const std::string& type, std::string_view text, const std::string& path) const {
  const systest::ToolResult result = protoc().encode(type, text, files());
  // Comes before the early return so that a refused text still goes through the shared check; a
  // file already at path is then not truncated.
  const std::string bytes = checked("--encode=" + type, text, result);
  if (!result.ok()) return;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Closing flushes the buffer, so a late write error also shows in good() below.
  out.close();
  EXPECT_TRUE(out.good()) << "could not write " << path;
}

}  // namespace cadmo::testing
