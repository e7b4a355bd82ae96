// The test executable doubles as the peer process of the cross-process tests:
// started with "--peer" it serves the probe service instead of running tests.
#include <cstring>

#include <gtest/gtest.h>

int RunPeer();

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--peer") == 0) return RunPeer();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
