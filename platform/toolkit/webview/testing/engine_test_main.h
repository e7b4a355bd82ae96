// platform/toolkit/webview/testing/engine_test_main.h
//
// The main of a test that drives the real page engine: where the engine's
// binary is missing it prints "chromium-headless-shell not found" (the skip
// message such tests register with ctest) and runs nothing; otherwise it runs
// every test and shuts the engine down afterwards. Under CI=true a missing
// engine fails the test instead: CI machines are set up by scripts/bootstrap,
// which installs the engine, so a skip there would hide a broken set-up.
//
// Example:
//   int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/toolkit/webview/web_engine.h"

namespace toolkit::webview::testing {

inline int RunEngineTests(int argc, char** argv) {
  if (WebEngineBinary().empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view(ci) == "true") {
      std::printf("FAILED: CI=true and the page engine's binary (chromium-headless-shell) is missing; "
                  "scripts/bootstrap installs it\n");
      return 1;
    }
    std::printf("chromium-headless-shell not found\n");
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  ShutDownWebEngine();
  return result;
}

}  // namespace toolkit::webview::testing
