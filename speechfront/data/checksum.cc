/*
 * Derives a text checksum from the leading bytes of a data file and compares it with the tail of a
 * model identifier, logging whether the derivation or the comparison failed.
 */
#include "speechfront/data/checksum.h"

#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "absl/strings/escaping.h"
#include "absl/strings/string_view.h"
#include "speechfront/data/fendle_log.h"

namespace speech_fendle {

bool ComputeDataFileChecksum(const uint8_t* data, size_t size, char out[kDataFileChecksumSize]) {
  // Besides refusing short buffers, this keeps the subtraction below from wrapping. A buffer of
  // exactly 23 bytes passes, and its digest is taken over zero bytes.
  if (size <= kDataFileChecksumSize - 1) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(data, size - kDataFileChecksumSize, digest, &digest_size, EVP_md5(), nullptr) !=
          1 ||
      digest_size != 16) {
    return false;
  }
  // The web-safe alphabet without padding: 16 bytes give 22 characters.
  std::string encoded = absl::WebSafeBase64Escape(
      absl::string_view(reinterpret_cast<const char*>(digest), digest_size));
  if (encoded.size() != kDataFileChecksumSize - 1) return false;
  std::memcpy(out, encoded.data(), encoded.size());
  out[kDataFileChecksumSize - 1] = '\0';
  return true;
}

bool CheckModelIdChecksum(const uint8_t* data, size_t size, const uint8_t* id, size_t id_length,
                          const char* kind) {
  char checksum[kDataFileChecksumSize];
  if (!ComputeDataFileChecksum(data, size, checksum)) {
    LogError("Failed to compute hash of data buffer.\n");
    return false;
  }
  // The comparison includes the terminating NUL, so the id must end with one. An `id_length` below
  // 23 would start the comparison before `id`.
  if (std::memcmp(checksum, id + id_length - kDataFileChecksumSize, kDataFileChecksumSize) != 0) {
    LogError("Checksum of %s data file differs.\n", kind);
    return false;
  }
  return true;
}

}  // namespace speech_fendle
