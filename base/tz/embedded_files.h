// base/tz/embedded_files.h
//
// Files compiled into a library as a group: a table of EmbeddedFileToc entries
// sorted by name and ended by an all-zero entry. The build makes the table with
// base_embed_files() (base/cmake/EmbedFiles.cmake); the bytes of each file are
// followed by one NUL that is not counted in `size`.
//
// Example:
//   // CMake: base_embed_files(sources NAMESPACE mylib GROUP kPairs
//   //                         FILES pairs.txt=${CMAKE_CURRENT_SOURCE_DIR}/pairs.txt)
//   namespace mylib { extern const base::EmbeddedFileToc kPairs[]; }
//   const base::EmbeddedFileToc* f = base::FindEmbeddedFile(mylib::kPairs, 1, "pairs.txt");
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// One entry: five 64-bit words (name, data, size, MD5 digest of the data).
struct EmbeddedFileToc {
  const char* name;
  const char* data;
  uint64_t size;
  unsigned char md5[16];
};
static_assert(sizeof(EmbeddedFileToc) == 40, "entries are five 64-bit words");

// FindEmbeddedFile()
//
// Binary search over the first `count` entries (byte-wise comparison of the
// names): the entry named `name`, or nullptr.
const EmbeddedFileToc* FindEmbeddedFile(const EmbeddedFileToc* table, size_t count,
                                        const char* name);

}  // namespace base
