/*
 * Keeps the most recent fatal text and a seen flag in static storage, so reading them back needs
 * no allocation.
 */
#include "base/fatal/fatal_message.h"

#include <atomic>
#include <cstring>

namespace base::fatal {
namespace {

std::atomic<unsigned char> fatal_message_seen{0};
char fatal_message_buffer[kFatalMessageBufferSize];

}  // namespace

void CaptureFatalMessage(const char* formatted, size_t size) {
  fatal_message_seen.store(1, std::memory_order_release);
  // Drop the record's own line break and NUL; a shorter input keeps nothing.
  size_t length = size >= 2 ? size - 2 : 0;
  if (length > kFatalMessageMaxText) length = kFatalMessageMaxText;
  if (length > 0) std::memcpy(fatal_message_buffer, formatted, length);
  // With 510 bytes kept and no line break at their end, the break lands at index 510 and the NUL
  // at 511, the buffer's last byte.
  if (length == 0 || fatal_message_buffer[length - 1] != '\n') {
    fatal_message_buffer[length++] = '\n';
  }
  fatal_message_buffer[length] = '\0';
}

bool FatalMessageSeen() { return fatal_message_seen.load(std::memory_order_acquire) != 0; }

const char* FatalMessage() { return fatal_message_buffer; }

}  // namespace base::fatal
