// The engine library absent from the loader's search path.
#include <gtest/gtest.h>

#include <string>

#include "dockui/elements/pirrel_ffi.h"
#include "platform/toolkit/errors.h"

namespace dockui::elements {
namespace {

TEST(PirrelMissingTest, AcceptedCallsRaiseTheLoaderErrorAndRefusalsStillAnswer) {
  const google::protobuf::MessageLite* none = nullptr;
  EXPECT_EQ(pirrelProcess(none, "x"), PirrelResult(kPirrelRefusedCode, {}));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      pirrelProcess(std::string("\x0c"), "");
      ADD_FAILURE() << "no error raised";
    } catch (const toolkit::ArgumentError& error) {
      EXPECT_NE(std::string(error.what()).find("exprcore.so"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(internal::pirrelLibraryOpened());
  }
  EXPECT_EQ(pirrelProcess("x", none), PirrelResult(kPirrelRefusedCode, {}));
}

}  // namespace
}  // namespace dockui::elements
