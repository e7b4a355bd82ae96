#pragma once

#include <string>
#include <string_view>

#include "platform/toolkit/runtime/errors.h"

namespace dockui::protocol {

// A fresh message of type M parsed from bytes. Malformed bytes throw an
// ArgumentError naming the type; no half-filled message is ever returned.
template <class M>
M fromBuffer(std::string_view bytes) {
  M message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw toolkit::ArgumentError("Protocol message had invalid wire format",
                                 std::string(M::descriptor()->full_name()));
  }
  return message;
}

}  // namespace dockui::protocol
