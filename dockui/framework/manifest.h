// dockui/framework/manifest.h
//
// The deployment manifest as the framework reads it:
// - DeploymentManifestFromBuffer(): a new manifest parsed from serialized bytes.
// - EmbeddedData: a constant holder of one embedded data item.
// - GzipBase64Bytes: bytes that the app stores as the base64 text of their gzip
//   form; decoded once, on first use, and then kept as a read-only view.
// - The manifest accessor: one process-wide slot with a function that returns
//   the current deployment's manifest; set by start-up, emptied when the root
//   environment is disposed.
//
// Example:
//   static ferrane::GzipBase64Bytes kManifest(kManifestBase64);
//   ferrane::DeploymentManifest m = ferrane::DeploymentManifestFromBuffer(kManifest.bytes());
//   m.agentmanifest(0).id().id();  // "agent:first", the first agent of the lifecycle order
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "ferrane/manifest.pb.h"

namespace ferrane {

// A FormatException when the bytes are not a serialized DeploymentManifest.
DeploymentManifest DeploymentManifestFromBuffer(std::string_view bytes);

// EmbeddedData
//
// Holds the producer of one embedded item; value() runs it and returns what it
// returns (the producer decides whether it caches).
class EmbeddedData {
 public:
  using Producer = std::function<std::string_view()>;
  explicit EmbeddedData(Producer producer) : producer_(std::move(producer)) {}
  std::string_view value() const { return producer_(); }

 private:
  Producer producer_;
};

// GzipBase64Bytes
//
// `base64Text` (which must outlive this object, usually a constant of the
// program) holds the base64 form of gzip-compressed bytes. bytes() decodes it on
// its first successful call and returns a view of the same kept bytes on every
// later call. Text that is not base64, or base64 of anything but one complete
// gzip stream, fails with a FormatException (and is tried again on the next call).
class GzipBase64Bytes {
 public:
  explicit GzipBase64Bytes(std::string_view base64Text) : text_(base64Text) {}
  GzipBase64Bytes(const GzipBase64Bytes&) = delete;
  GzipBase64Bytes& operator=(const GzipBase64Bytes&) = delete;

  std::string_view bytes();
  // How many times the text was decoded successfully (0 or 1).
  int decodeCount() const { return decodeCount_; }

 private:
  std::string_view text_;
  std::once_flag once_;
  std::string bytes_;
  int decodeCount_ = 0;
};

// GunzipBase64()
//
// The bytes behind `base64Text`, decoded now; FormatException as above.
std::string GunzipBase64(std::string_view base64Text);

// The manifest accessor.
using ManifestFunction = std::function<DeploymentManifest()>;
void SetManifestAccessor(ManifestFunction function);
bool HasManifestAccessor();
void ClearManifestAccessor();
// The manifest of the function in the slot; a NullValueError when it is empty.
DeploymentManifest AccessManifest();

}  // namespace ferrane
