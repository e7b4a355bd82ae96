// Writes a short token symbol as a PGM image, for the device check:
//   codescan_token_render <out.pgm> <entity> <type> [size]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codescan/testing/token_renderer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <out.pgm> <entity> <type> [size]\n", argv[0]);
    return 2;
  }
  using namespace linnwader::testing;
  const uint64_t entity = std::strtoull(argv[2], nullptr, 10);
  const int type = std::atoi(argv[3]);
  const int size = argc > 4 ? std::atoi(argv[4]) : 600;
  if (entity == 0 || type < 0 || type > 255 || type == 4 || size < 150 || size > 4000) {
    std::fprintf(stderr, "entity must be non-zero, type 0-255 but 4, size 150-4000\n");
    return 2;
  }
  SavePgm(RenderToken(TokenBitsFrom(TokenHeaderCodewords(0),
                                    ShortTokenCodewords(entity, static_cast<uint8_t>(type))),
                      size),
          argv[1]);
  return 0;
}
