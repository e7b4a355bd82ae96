/*
 * Feeds arbitrary bytes to the three decoders; FormatException is the accepted way to refuse them,
 * so any other exception escapes and ends the run.
 */
#include <cstddef>
#include <cstdint>

#include "platform/toolkit/channels/standard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  toolkit::Bytes bytes(data, data + size);
  try { toolkit::StandardMessageCodec::decodeValue(bytes); } catch (const toolkit::FormatException&) {}
  try { toolkit::StandardMethodCodec::decodeMethodCall(bytes); } catch (const toolkit::FormatException&) {}
  try { toolkit::StandardMethodCodec::decodeEnvelope(bytes); } catch (const toolkit::FormatException&) {}
  return 0;
}
