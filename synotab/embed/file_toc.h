// synotab/embed/file_toc.h
//
// A group of files compiled into the library. The group's table holds one entry
// per file and ends with an entry whose bytes are all zero; a pointer to the
// table sits in the data section "filewrapper_toc". The build generates the
// table and the file bytes from files of the repository (embed_file_group.cmake).
//
// Example:
//   const synotab::FileToc& pairs = synotab_pairs_group[0];
//   std::string_view(pairs.data, pairs.size);  // the text of "synonym_pairs.txt"
#pragma once

#include <cstdint>

namespace synotab {

struct FileToc {
  const char* name;         // zero-terminated file name
  const char* data;         // the file's bytes
  uint64_t size;            // number of bytes at `data`
  unsigned char md5[16];    // MD5 digest of the bytes
};
static_assert(sizeof(FileToc) == 40, "entries are 40 bytes");

}  // namespace synotab

// The synonym pairs group: "synonym_pairs.txt" and the end entry.
extern "C" const synotab::FileToc* synotab_pairs_group;
