// The engine library absent from the loader's search path.
#include <gtest/gtest.h>

#include <string>

#include "dockui/elements/commands/command_resolver.h"
#include "dockui/elements/data/component_expansion.h"
#include "dockui/elements/pirrel/pirrel_ffi.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "vistreo/elements/element_commands.pb.h"

namespace dockui::elements {
namespace {

// Refusals are decided before the library is needed, so a null argument gets the refused code with
// no bytes even though exprcore.so can't be opened. An accepted call gets as far as the loader and
// raises an ArgumentError that names the library.
TEST(PirrelMissingTest, AcceptedCallsRaiseTheLoaderErrorAndRefusalsStillAnswer) {
  const google::protobuf::MessageLite* none = nullptr;
  EXPECT_EQ(pirrelProcess(none, "x"), PirrelResult(kPirrelRefusedCode, {}));
  // The second attempt shows that a failed load is not remembered as a success: the same error
  // comes back and the library still counts as unopened.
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
  // The null now stands in the second position, and the two failed loads before it don't change
  // the answer.
  EXPECT_EQ(pirrelProcess("x", none), PirrelResult(kPirrelRefusedCode, {}));
}

// The component and the command that call the engine treat its absence like
// an engine failure: nothing is raised, nothing changes, a line is logged.
TEST(PirrelMissingTest, CallersCatchTheMissingEngine) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto scope = std::make_shared<BrackleScope>();
  scope->commandResolver = std::make_shared<CommandResolver>();
  scope->dataStore = std::make_shared<DefaultDataStore>();
  // Gives the entity a value up front, so that a command that wrote anything would show in the
  // check at the end.
  scope->dataStore->setData("A", "kept");
  toolkit::ScopedLogCapture capture;

  ComponentExpansion expansion(testing::MakeComponent(testing::ComponentSpec().transform("\x0c")), 0);
  expansion.dependenciesChanged(ScopeRef(scope));
  EXPECT_TRUE(expansion.failed());

  vistreo::elements::TransformEntityCommand command;
  command.set_identifier("A");
  testing::AddUnknown(command, 2, "\x0c");
  auto done = scope->commandResolver->resolve(testing::MakeCommand(kTransformEntityCommandField, command),
                                              ScopeRef(scope));
  // Lets the queued work finish first, as the completion is checked right after.
  isolate.runUntilIdle();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_FALSE(done.hasError());
  EXPECT_EQ(scope->dataStore->getData("A"), "kept");
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_NE(capture.lines()[0].find("component transform could not run"), std::string::npos);
  EXPECT_NE(capture.lines()[1].find("transform-entity transform could not run"), std::string::npos);
}

}  // namespace
}  // namespace dockui::elements
