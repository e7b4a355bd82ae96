#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/browser/controller/assistive_rules.h"
#include "dockui/browser/controller/browser_controller_impl.h"
#include "orrindale/api/client_op/applet.pb.h"
#include "platform/toolkit/errors.h"

namespace dockui::browser {
namespace {

// ---------------------------------------------------------------------------
// The rules without a controller.

// A listen suggestion whose client operation invokes the browser window applet
// with `readAloud`.
sdweb::Suggestion ListenSuggestion(const std::string& text, const sdweb::ReadAloud& readAloud) {
  sdweb::BrowserWindowAppletData appletData;
  *appletData.mutable_readaloud() = readAloud;
  ::orrindale::api::client_op::applet::InvokeAppletArgs invocation;
  invocation.set_name("browser_window");
  invocation.mutable_appletdatapayload()->set_protobufdata(appletData.SerializeAsString());
  sdweb::Suggestion suggestion;
  suggestion.set_text(text);
  suggestion.set_veid(kListenActionVeId);
  auto& op = *suggestion.mutable_clientop();
  op.set_clientopname("orrindale.api.client_op.INVOKE_APPLET");
  auto& arg = *op.mutable_args()->add_arg();
  arg.set_key("args");
  arg.mutable_value()->set_protobufdata(invocation.SerializeAsString());
  return suggestion;
}

TEST(ListenSuggestions, TheFirstSuggestionWithTheListenTypeCounts) {
  sdweb::NavigationChip chip;
  EXPECT_EQ(FirstListenSuggestion(chip), -1);
  chip.add_suggestions()->set_veid(1);
  EXPECT_EQ(FirstListenSuggestion(chip), -1);
  chip.add_suggestions()->set_veid(kListenActionVeId);
  chip.add_suggestions()->set_veid(kListenActionVeId);
  EXPECT_EQ(FirstListenSuggestion(chip), 1);
}

TEST(ListenSuggestions, TheSnippetIsTheReadAloudsOwnOrItsSeekTexts) {
  sdweb::ReadAloud withSnippet;
  withSnippet.set_seektextstart("ignored");
  withSnippet.mutable_snippet()->set_start("First words");
  withSnippet.mutable_snippet()->set_end("last words");
  sdweb::ReadAloudSnippet snippet = ListenSnippet(ListenSuggestion("Listen", withSnippet));
  EXPECT_EQ(snippet.start(), "First words");
  EXPECT_EQ(snippet.end(), "last words");

  sdweb::ReadAloud seekTexts;
  seekTexts.set_seektextstart("From here");
  seekTexts.set_seektextend("to there");
  snippet = ListenSnippet(ListenSuggestion("Listen", seekTexts));
  EXPECT_EQ(snippet.start(), "From here");
  EXPECT_EQ(snippet.end(), "to there");
}

TEST(ListenSuggestions, AnOperationWithoutArgumentsOrWithABadPayloadIsRefused) {
  sdweb::ReadAloud readAloud;
  readAloud.set_seektextstart("a");

  sdweb::Suggestion noArgs = ListenSuggestion("Listen", readAloud);
  noArgs.mutable_clientop()->clear_args();
  sdweb::Suggestion badInvocation = ListenSuggestion("Listen", readAloud);
  badInvocation.mutable_clientop()->mutable_args()->mutable_arg(0)->mutable_value()->set_protobufdata("\xff\xff");
  sdweb::Suggestion badAppletData = ListenSuggestion("Listen", readAloud);
  {
    ::orrindale::api::client_op::applet::InvokeAppletArgs invocation;
    invocation.mutable_appletdatapayload()->set_protobufdata("\x0a\x05");  // a field cut short
    badAppletData.mutable_clientop()->mutable_args()->mutable_arg(0)->mutable_value()->set_protobufdata(
        invocation.SerializeAsString());
  }
  struct Case {
    const char* name;
    const sdweb::Suggestion* suggestion;
    toolkit::ErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"no arguments", &noArgs, toolkit::ErrorKind::kArgument},
      {"bad invocation", &badInvocation, toolkit::ErrorKind::kFormat},
      {"bad applet data", &badAppletData, toolkit::ErrorKind::kFormat},
  };
  for (const Case& c : cases) {
    try {
      ListenSnippet(*c.suggestion);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const toolkit::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.toString();
    }
  }
}

TEST(ReadingTime, SuffixesGiveOneSecondAtLeastThenWholeSecondsThenWholeMinutes) {
  struct Case {
    int64_t micros;
    const char* suffix;
  };
  const std::vector<Case> cases = {
      {0, " (1s)"},           {400000, " (1s)"},        {999999, " (1s)"},      {1000000, " (1s)"},
      {1999999, " (1s)"},     {42700000, " (42s)"},     {59999999, " (59s)"},   {60000000, " (1m)"},
      {125000000, " (2m)"},   {3600000000, " (60m)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadingTimeSuffix(toolkit::Duration(c.micros)), c.suffix) << c.micros << " us";
  }
}

}  // namespace
}  // namespace dockui::browser
