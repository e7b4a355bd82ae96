/*
 * Checks two things: which video id comes out of a link, and which nested protobuf message is
 * built to launch a video. The fixture swaps in process-wide settings with made-up hosts, so the
 * URLs below match those and not the defaults. Link tests compare the returned optional, including
 * links wrapped in search redirects up to and past the depth limit. Launch tests unpack the
 * message layer by layer, from client input to intent to function call to the JSON deep link,
 * comparing text at the layers where exact form matters.
 */
#include "dockui/presenter/utils/vistreo_video.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "knowledge_answers/intent_query.pb.h"
#include "nlohmann/json.hpp"
#include "orrindale/api/client_input.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "platform/toolkit/runtime/uri.h"
#include "video.pb.h"

namespace dockui::presenter {
namespace {

class VistreoVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The short link host has to appear among the video hosts too, because the extractor checks
    // that list before it looks for a short link.
    VistreoVideoSettings::set({.searchRedirectHosts = {"search.test"},
                               .videoHosts = {"video.test", "www.video.test", "m.video.test", "vid.test", "videoapp",
                                              "vnd.videoapp"},
                               .shortLinkHost = "vid.test",
                               .providerId = "/m/testprovider"});
  }
  // The settings outlive a test, so without this reset later tests in the same process would still
  // see the made-up hosts.
  void TearDown() override { VistreoVideoSettings::set(VistreoVideoSettings::defaults()); }
};

TEST_F(VistreoVideoTest, LinkFormsGiveTheirVideoIds) {
  struct Case {
    std::string url;
    // An empty optional means no id at all; an extractor that returned an empty string would fail
    // such a row.
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"https://www.video.test/watch?v=abc123", "abc123"},
      {"https://www.video.test/watch?v=&feature=share", std::nullopt},
      {"https://m.video.test/watch/xyz?v=", "xyz"},
      {"http://video.test/movie?v=mov1", "mov1"},
      {"https://vid.test/ID", "ID"},
      {"https://VID.test/ID?t=5", "ID"},
      {"https://vid.test", std::nullopt},
      {"https://vid.test/", std::nullopt},
      {"https://www.video.test/embed/emb1&autoplay=1", "emb1"},
      {"https://www.video.test/embed/", std::nullopt},
      {"https://www.video.test/e/e1", "e1"},
      {"https://www.video.test/v/leg1", "leg1"},
      {"https://www.video.test/v/leg2&hl=en", "leg2"},
      {"https://www.video.test/get_video?video_id=gv1", "gv1"},
      {"https://www.video.test/get_video?x=1", std::nullopt},
      {"https://www.video.test/#/watch?v=frag1", "frag1"},
      {"https://www.video.test/#watch?v=frag2", "frag2"},
      {"https://www.video.test/channel/xyz", std::nullopt},
      {"https://search.test/url?q=https://www.video.test/watch%3Fv%3Dq1", "q1"},
      {"https://search.test/url?q=&url=https://vid.test/u1", "u1"},
      {"https://search.test/url?q=&url=", std::nullopt},
      {"https://search.test/search?hl=en", std::nullopt},
      {"ftp://www.video.test/watch?v=abc", std::nullopt},
      {"https://elsewhere.test/watch?v=abc", std::nullopt},
      {"www.video.test/watch?v=noscheme", "noscheme"},
      {"videoapp://watch?v=app", std::nullopt},  // not http or https
      {"http://videoapp/watch?v=app1", "app1"},
      {"", std::nullopt},
      {"http://[bad", std::nullopt},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed URL tells which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(extractVistreoVideoId(c.url), c.id) << c.url;
}

// `levels` search redirect links around a watch link, each the "q" (or
// "url") parameter of the one around it, unencoded as a page may write them.
std::string Wrapped(int levels, const std::string& parameter = "q") {
  std::string url;
  for (int i = 0; i < levels; ++i) url += "https://search.test/url?" + parameter + "=";
  return url + "https://www.video.test/watch?v=deep";
}

TEST_F(VistreoVideoTest, RedirectsInsideRedirectsAreFollowedEightDeep) {
  // Eight and nine sit on either side of the limit. With eight, the ninth parse meets the watch
  // link and reads "deep"; with nine, it meets one more redirect and gives up.
  const struct {
    int levels;
    std::optional<std::string> id;
  } cases[] = {{1, "deep"}, {2, "deep"}, {8, "deep"}, {9, std::nullopt}, {100, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(extractVistreoVideoId(Wrapped(c.levels)), c.id) << c.levels;
    EXPECT_EQ(extractVistreoVideoId(Wrapped(c.levels, "url")), c.id) << c.levels;
  }
  // An empty "q" falls back to "url" at every level.
  std::string url = "https://www.video.test/watch?v=mixed";
  // Encoding is needed here because the inner link contains "&". Left raw, the outer query would
  // be cut at that "&" and its "url" value would end at the inner "q=".
  for (int i = 0; i < 3; ++i) url = "https://search.test/url?q=&url=" + toolkit::Uri::EncodeComponent(url);
  EXPECT_EQ(extractVistreoVideoId(url), "mixed");
}

// 1.3 MB of redirect links, 50,000 deep: a link read once per level overflowed
// the stack at a depth of some 7,000; now it is no video link after the
// eighth, having been parsed nine times.
TEST_F(VistreoVideoTest, ALinkNestedThousandsOfTimesIsNoVideoLink) {
  const std::string url = Wrapped(50000);
  // Guards the input itself: 50,000 prefixes of 26 characters make 1,300,000, so a change to
  // Wrapped can't quietly turn this into a small case.
  ASSERT_GT(url.size(), 1000000u);
  EXPECT_EQ(extractVistreoVideoId(url), std::nullopt);
}

TEST_F(VistreoVideoTest, LaunchInputCarriesTheDeepLinkAndTheProviderTwice) {
  orrindale::api::ClientInput input = launchVistreoVideoClientInput("abc");

  video::VistreoSearchMediaActionsLogInfo logInfo;
  logInfo.add_videoid("abc");
  // A two-byte tag, the length 3 and the three letters make six bytes. The literal is split
  // because "a", "b" and "c" are hexadecimal digits and would otherwise be read as part of the
  // \x03 escape.
  EXPECT_EQ(logInfo.SerializeAsString(), std::string("\x82\x01\x03" "abc", 6));
  EXPECT_EQ(absl::Base64Escape(logInfo.SerializeAsString()), "ggEDYWJj");

  dockui::protocol::testing::ProtocTool protoc;
  const std::string clientInput = protoc.decode("orrindale.api.ClientInput", input.SerializeAsString(),
                                                {"orrindale/api.proto"});
  EXPECT_NE(clientInput.find("clientInputName: \"ornd_input.INTENT\""), std::string::npos) << clientInput;
  EXPECT_NE(clientInput.find("key: \"intent_input\""), std::string::npos) << clientInput;
  EXPECT_NE(clientInput.find("protobufType: \"orrindale.api.client_input.IntentInput\""), std::string::npos)
      << clientInput;
  ASSERT_EQ(input.params().size(), 1u);

  // The intent travels as serialized bytes inside the map entry, and the function call as bytes
  // inside the intent, so both need a parse of their own.
  orrindale::api::client_input::IntentInput intent;
  ASSERT_TRUE(intent.ParseFromString(input.params().at("intent_input").protobufdata()));
  const std::string call =
      protoc.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(), {"knowledge_answers/intent_query.proto"});
  // Comparing the whole text fixes the argument order and shows the provider id in both places.
  // The quotes of the JSON are escaped once by the text format and again by the C++ literal, hence
  // the triple backslashes.
  EXPECT_EQ(call,
            "name: \"PlayVideos\"\n"
            "argument {\n"
            "  name: \"media\"\n"
            "  value {\n"
            "    media {\n"
            "      providerInfo {\n"
            "        providerMid: \"/m/testprovider\"\n"
            "        deeplinkInfo {\n"
            "          deeplink: \"{\\\"logInfo\\\":\\\"ggEDYWJj\\\",\\\"videoId\\\":\\\"abc\\\"}\"\n"
            "          platform: RECEIVER_VIDEO\n"
            "        }\n"
            "      }\n"
            "      contentType: VIDEO\n"
            "    }\n"
            "  }\n"
            "}\n"
            "argument {\n"
            "  name: \"provider\"\n"
            "  value {\n"
            "    simpleValue {\n"
            "      stringValue: \"/m/testprovider\"\n"
            "    }\n"
            "  }\n"
            "}\n");
  ::knowledge_answers::intent_query::FunctionCall parsed;
  ASSERT_TRUE(parsed.ParseFromString(intent.intent()));
  const std::string& deeplink = parsed.argument(0).value().media().providerinfo(0).deeplinkinfo(0).deeplink();
  EXPECT_EQ(deeplink, "{\"logInfo\":\"ggEDYWJj\",\"videoId\":\"abc\"}");
  // Braces, colons and comma take 5 characters, the quoted names 9 + 9 and the quoted values 10 +
  // 5, together 38, so no white space has crept in.
  EXPECT_EQ(deeplink.size(), 38u);
}

TEST_F(VistreoVideoTest, TheDeepLinkEscapesEveryCharacterJsonRequires) {
  // Holds a quote, a backslash, a newline and a control character without a short escape. The
  // literal is split before "e" because "\x01e" would be read as the single character 0x1E.
  const std::string id = "a\"b\\c\nd\x01" "e";
  orrindale::api::ClientInput input = launchVistreoVideoClientInput(id);
  orrindale::api::client_input::IntentInput intent;
  ASSERT_TRUE(intent.ParseFromString(input.params().at("intent_input").protobufdata()));
  ::knowledge_answers::intent_query::FunctionCall call;
  ASSERT_TRUE(call.ParseFromString(intent.intent()));
  const std::string& deeplink = call.argument(0).value().media().providerinfo(0).deeplinkinfo(0).deeplink();
  EXPECT_NE(deeplink.find(R"(a\"b\\c\nd\u0001e)"), std::string::npos) << deeplink;
  // Parsing back proves that the escapes restore the exact id, not just that they look right.
  EXPECT_EQ(nlohmann::json::parse(deeplink)["videoId"], id);
}

}  // namespace
}  // namespace dockui::presenter
