/* A small native library for the foreign-function tests: it calls back the way
   a C library does, with a status code and a byte buffer valid only during the call. */
#include <stdint.h>
#include <string.h>

typedef void (*ResultCallback)(int32_t code, const uint8_t* bytes, int32_t length);

void SampleReverse(const uint8_t* input, int32_t length, ResultCallback callback) {
  uint8_t out[256];
  if (length < 0 || length > (int32_t)sizeof out) {
    static const char message[] = "too long";
    callback(3, (const uint8_t*)message, (int32_t)(sizeof message - 1));
    return;
  }
  for (int32_t i = 0; i < length; ++i) out[i] = input[length - 1 - i];
  callback(0, out, length);
  memset(out, 0, sizeof out);
}

int64_t SampleSum(int64_t (*add)(int64_t, int64_t), int64_t a, int64_t b) { return add(a, b); }
