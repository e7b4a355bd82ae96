#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dockui/browser/controller/read_aloud_control.h"
#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "platform/properties.h"
#include "platform/toolkit/errors.h"
#include "protoc_tool.h"

namespace dockui::browser {
namespace {

// ---------------------------------------------------------------------------
// The rules without a controller.

TEST(PlaybackRateCycle, StepsThroughTheRatesAndWrapsFromTheFastest) {
  struct Case {
    double from;
    double to;
  };
  const std::vector<Case> cases = {
      {1.0, 1.25}, {1.25, 1.5}, {1.5, 1.75}, {1.75, 2.0}, {2.0, 0.75}, {0.75, 1.0},
      {0.5, 0.75}, {0.0, 0.75}, {1.1, 1.25}, {1.99, 2.0}, {3.0, 0.75}, {0.74, 0.75},
  };
  for (const Case& c : cases) EXPECT_EQ(NextPlaybackRate(c.from), c.to) << "from " << c.from;
}

TEST(SeekRounding, RoundsMillisecondsToWholeSecondsHalvesAwayFromZero) {
  struct Case {
    int32_t ms;
    int64_t seconds;
  };
  const std::vector<Case> cases = {
      {1500, 2}, {1499, 1}, {0, 0}, {499, 0}, {500, 1}, {-500, -1}, {-499, 0}, {-1500, -2}, {2147483647, 2147484},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeekPositionOf(c.ms), std::chrono::seconds(c.seconds)) << c.ms << " ms";
  }
}

TEST(ResumeRule, TheReadingHasEndedWhenPositionAndDurationShareTheirWholeSeconds) {
  EXPECT_FALSE(ReadingHasEnded(41999, 42000));
  EXPECT_TRUE(ReadingHasEnded(42500, 42900));
  EXPECT_TRUE(ReadingHasEnded(0, 0));
  EXPECT_FALSE(ReadingHasEnded(0, 999 + 1));
}

// An absolute folder given by the build (appended to a reserved buffer: g++ 12
// warns falsely on copies of long literals).
std::string Root(const char* folder) {
  std::string root;
  root.reserve(std::char_traits<char>::length(folder));
  root.append(folder);
  return root;
}

testing::ProtocTool Protoc() {
  auto roots = testing::ProtocTool::dockuiRoots();
  roots.push_back(Root(AUTHENTICATED_HTTP_PROTO_ROOT));
  roots.push_back(Root(HTTP_PROTO_ROOT));
  return testing::ProtocTool(roots);
}

class CheckRequestTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::properties::Set(kReadAloudHostProperty, ""); }
};

TEST_F(CheckRequestTest, PostsTheJsonBodyWithTheKeyHeaderAndNoAuthorizationToTheConfiguredHost) {
  platform::properties::Set(kReadAloudHostProperty, "voice.test:8443");
  auto request = ReadAloudCheckRequest("https://news.test/a?b=\"c\"", "tok-1", "key-39");

  EXPECT_EQ(request->http().body(),
            R"({"url":"https://news.test/a?b=\"c\"","allowSpeculation":false,"authorizationInfo":{"token":"tok-1"}})");
  EXPECT_EQ(Protoc().decode("orrindale.ferrane.tidelantern.system.services.authenticated_http.AuthenticatedHttpRequest",
                          request->SerializeAsString(),
                          {"orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.proto"}),
            "http {\n"
            "  method: POST\n"
            "  url: \"https://voice.test:8443/v1:checkUrl\"\n"
            "  headers {\n"
            "    name: \"X-Vrtk-Api-Key\"\n"
            "    value: \"key-39\"\n"
            "  }\n"
            "  bodyContentType: \"application/json\"\n"
            "  body: \"{\\\"url\\\":\\\"https://news.test/a?b=\\\\\\\"c\\\\\\\"\\\",\\\"allowSpeculation\\\":false,"
            "\\\"authorizationInfo\\\":{\\\"token\\\":\\\"tok-1\\\"}}\"\n"
            "}\n"
            "authMode: NO_AUTH_HEADER\n");
}

TEST_F(CheckRequestTest, WithoutASettingTheDefaultHostIsAsked) {
  std::string expected = Root("https://");
  expected.append(kDefaultReadAloudHost).append("/v1:checkUrl");
  EXPECT_EQ(ReadAloudCheckUrl(), expected);
}

TEST(CheckAnswer, ReadsIsSupportedOrItsAbsence) {
  EXPECT_EQ(ReadIsSupported(R"({"isSupported": true})"), std::optional<bool>(true));
  EXPECT_EQ(ReadIsSupported(R"({"isSupported":false,"other":1})"), std::optional<bool>(false));
  EXPECT_EQ(ReadIsSupported("{}"), std::nullopt);
}

TEST(CheckAnswer, BodiesThatAreNotJsonAreFormatErrorsAndOtherShapesTypeErrors) {
  struct Case {
    std::string body;
    toolkit::ErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"", toolkit::ErrorKind::kFormat},
      {"not json", toolkit::ErrorKind::kFormat},
      {"{\"isSupported\": tr", toolkit::ErrorKind::kFormat},
      {"{\"isSupported\": \"\xff\"}", toolkit::ErrorKind::kFormat},
      {"[true]", toolkit::ErrorKind::kType},
      {"true", toolkit::ErrorKind::kType},
      {R"({"isSupported": "true"})", toolkit::ErrorKind::kType},
      {R"({"isSupported": null})", toolkit::ErrorKind::kType},
      {R"({"isSupported": 1})", toolkit::ErrorKind::kType},
  };
  for (const Case& c : cases) {
    try {
      ReadIsSupported(c.body);
      ADD_FAILURE() << "accepted " << c.body;
    } catch (const toolkit::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.body << ": " << e.toString();
    }
  }
}

}  // namespace
}  // namespace dockui::browser
