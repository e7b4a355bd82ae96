// UpdatingFileInfo: a firmware configuration file to install: its name and an open descriptor of its contents.
// On the wire: an int32 size (from the start of the size itself to the end of
// the last field), then the fields in the order below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/binder_ndk/interface.h"
#include "platform/binder_ndk/parcel.h"

namespace aidl::vendor::veltra::wifi_ext {

class UpdatingFileInfo {
 public:
  static const char* descriptor;

  std::string name;
  // Owned: giving it another descriptor closes the one it held. Never null on
  // the wire: writing one without a descriptor fails with STATUS_UNEXPECTED_NULL.
  ::ndk::ScopedFileDescriptor fd;

  // readFromParcel()
  //
  // Reads the fields the size covers (the others keep their values) and leaves
  // the parcel positioned after the whole declared size, so a longer record of a
  // later version is skipped. A size below 4, or one that runs past the largest
  // position, gives STATUS_BAD_VALUE.
  binder_status_t readFromParcel(const AParcel* parcel);
  binder_status_t writeToParcel(AParcel* parcel) const;

  // Equal when both hold the same name and the same descriptor number.
  bool operator==(const UpdatingFileInfo&) const = default;
  std::string toString() const;
};

}  // namespace aidl::vendor::veltra::wifi_ext
