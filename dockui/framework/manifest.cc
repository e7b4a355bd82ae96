/*
 * Decodes embedded manifest data and hands out the current manifest. Base64 text is unpacked to
 * gzip data, then to serialized bytes, then to a DeploymentManifest, and bad input at each stage
 * ends in a FormatException. GzipBase64Bytes keeps the unpacked bytes. Separately, a mutex-guarded
 * slot holds the function that AccessManifest() calls for the manifest.
 */
#include "dockui/framework/manifest.h"

#include <absl/strings/escaping.h>
#include <zlib.h>

#include <mutex>

#include "platform/toolkit/runtime/errors.h"

namespace ferrane {

DeploymentManifest DeploymentManifestFromBuffer(std::string_view bytes) {
  DeploymentManifest manifest;
  if (!manifest.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw toolkit::FormatException("The deployment manifest (" + std::to_string(bytes.size()) +
                                   " bytes) does not parse as ferrane.DeploymentManifest");
  }
  return manifest;
}

std::string GunzipBase64(std::string_view base64Text) {
  std::string compressed;
  if (!absl::Base64Unescape(absl::string_view(base64Text.data(), base64Text.size()), &compressed)) {
    throw toolkit::FormatException("The embedded data is not base64 text");
  }
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw toolkit::OutOfMemoryError("zlib could not start");
  stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  // Each turn offers a fresh buffer, so 40000 bytes of output arrive as 16384, 16384 and 7232. Any
  // status but Z_OK ends the loop.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Out of input before the end of the stream: truncated data.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_BUF_ERROR;
  }
  std::string reason = stream.msg != nullptr ? stream.msg : "truncated";
  // Input left after the stream's end, even a second gzip member, is refused below.
  bool trailing = stream.avail_in != 0;
  // Comes before the throws below, so zlib's state is freed for bad data too.
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    throw toolkit::FormatException("The embedded data is not complete gzip data (" + reason + ")");
  }
  if (trailing) throw toolkit::FormatException("The embedded data has bytes after its gzip stream");
  return out;
}

std::string_view GzipBase64Bytes::bytes() {
  // A throw leaves the flag unset, which is what lets a later call try again. Concurrent first
  // callers wait for the one that decodes.
  std::call_once(once_, [this] {
    bytes_ = GunzipBase64(text_);
    ++decodeCount_;
  });
  return bytes_;
}

namespace {

struct AccessorSlot {
  std::mutex mutex;
  ManifestFunction function;
};

AccessorSlot& Slot() {
  static AccessorSlot slot;
  return slot;
}

}  // namespace

void SetManifestAccessor(ManifestFunction function) {
  std::lock_guard<std::mutex> lock(Slot().mutex);
  Slot().function = std::move(function);
}

bool HasManifestAccessor() {
  std::lock_guard<std::mutex> lock(Slot().mutex);
  return static_cast<bool>(Slot().function);
}

void ClearManifestAccessor() { SetManifestAccessor(nullptr); }

DeploymentManifest AccessManifest() {
  // Copied under the lock but called outside it: the function may then use the accessor itself
  // without deadlocking on the non-recursive mutex.
  ManifestFunction function;
  {
    std::lock_guard<std::mutex> lock(Slot().mutex);
    function = Slot().function;
  }
  if (!function) throw toolkit::NullValueError("No deployment manifest: no deployment is running");
  return function();
}

}  // namespace ferrane
