/*
 * Checks the client inputs for reading aloud and for sending a url by serializing them and
 * decoding the layers again. Both builders run through the same checks, which differ in the
 * expected intent name alone.
 */
#include "dockui/browser/send_to_phone/client_inputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orrindale/api/client_input.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::browser {
namespace {

// Each input read back by protoc, layer by layer: the client input, the
// packed intent input and the function call inside it.
TEST(BrowserClientInputsTest, BothInputsNameTheirIntentWithTheUrlAsTheOnlyArgument) {
  ::dockui::protocol::testing::ProtocTool protoc;
  // Pairs a builder with the function name that its packed call must carry.
  struct Case {
    std::string intent;
    std::function<orrindale::api::ClientInput(const std::string&)> build;
  };
  const std::vector<Case> builders = {{"PrepareReadAloud", prepareReadAloudClientInput},
                                      {"SendUrlToPhone", sendUrlToPhoneClientInput}};
  // The second url is empty: the argument must still be written, with an empty stringValue, and
  // not be left out.
  const std::vector<std::string> urls = {"https://example.test/a?b=c&d=%20e#f", ""};
  for (const auto& builder : builders) {
    for (const auto& url : urls) {
      SCOPED_TRACE(builder.intent + " of \"" + url + "\"");
      const auto input = builder.build(url);
      const std::string text =
          protoc.decode("orrindale.api.ClientInput", input.SerializeAsString(), {"orrindale/api.proto"});
      // rfind with position 0 can match at the very start only, so this is a prefix check.
      EXPECT_EQ(text.rfind("clientInputName: \"orrn_input.INTENT\"\n", 0), 0u) << text;
      // Must hold before at() below; with one entry, that lookup also proves its key.
      ASSERT_EQ(input.params().size(), 1u);
      const auto& packed = input.params().at("intent_input");
      EXPECT_EQ(packed.protobuftype(), "orrindale.api.client_input.IntentInput");
      orrindale::api::client_input::IntentInput intent;
      ASSERT_TRUE(intent.ParseFromString(packed.protobufdata()));
      // intent() holds serialized bytes, hence a second decode. Comparing the entire text rules
      // out further arguments.
      EXPECT_EQ(protoc.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(),
                              {"knowledge_answers/intent_query.proto"}),
                "name: \"" + builder.intent +
                    "\"\n"
                    "argument {\n  name: \"url\"\n  value {\n    simpleValue {\n      stringValue: \"" +
                    url + "\"\n    }\n  }\n}\n");
    }
  }
}

}  // namespace
}  // namespace dockui::browser
