// speechfront/data/checksum.h
//
// The checksum that ends the model identifier of the hotword and endpointer data
// files: the MD5 digest of the whole file except its last 23 bytes, written as 22
// base64url characters (RFC 4648 section 5, no padding) and a NUL.
//
// Example:
//   char checksum[kDataFileChecksumSize];
//   if (ComputeDataFileChecksum(file, size, checksum)) {
//     bool matches = std::memcmp(checksum, id + id_size - 23, 23) == 0;
//   }
#pragma once

#include <cstddef>
#include <cstdint>

namespace speech_fendle {

inline constexpr size_t kDataFileChecksumSize = 23;

// ComputeDataFileChecksum()
//
// Fills `out` with the 23 checksum bytes of `data`. Fails for a buffer of 22
// bytes or fewer (it has no checksum) and when the digest cannot be computed.
bool ComputeDataFileChecksum(const uint8_t* data, size_t size, char out[kDataFileChecksumSize]);

// CheckModelIdChecksum()
//
// Whether the last 23 bytes of the model id `id` (of `id_length` >= 23 bytes)
// are the checksum of the file; logs "Failed to compute hash of data buffer."
// or "Checksum of <kind> data file differs." when not.
bool CheckModelIdChecksum(const uint8_t* data, size_t size, const uint8_t* id, size_t id_length,
                          const char* kind);

}  // namespace speech_fendle
