// The test executable doubles as the test service process: started with
// "--service" it serves instead of running tests.
#include <gtest/gtest.h>

#include <cstring>

#include "wifiextif/testing/test_service.h"

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--service") == 0) return wifiextif::testing::RunTestService(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
