// The related-images fetch against a TLS loopback server set as the back end's
// host, and the conversion of answers encoded by protoc.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/http/http_service.h"
#include "dockui/features/cards/image_search/related_images.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/logging.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::image_search {
namespace {

namespace ui = ::orrindale::api::client_op::ui;
namespace hs = ::orrindale::ferrane::services::http;
using toolkit::testing::LoopbackServer;
using toolkit::testing::TestCertificate;
using RelatedImagesResponse = ::zorvet::plugins::images::related::RelatedImagesResponse;

// Made on first use and kept for the life of the process; the default roots are enough for the
// schemas named in Encoded.
dockui::protocol::testing::ProtocTool& Protoc() {
  static auto* tool = new dockui::protocol::testing::ProtocTool();
  return *tool;
}

// A RelatedImagesResponse from its text form, encoded by protoc.
std::string Encoded(const std::string& text) {
  // Both schema files are passed so that protoc can resolve the extension names written in
  // brackets in the text.
  return Protoc().encode("zorvet.plugins.images.related.RelatedImagesResponse", text,
                         {"zorvet/plugins/images/related.proto", "zorvet/plugins/images.proto"});
}

// The text form of an image with a result page; `extra` goes inside the image.
std::string ImageText(const std::string& id, const std::string& extra = "") {
  // The id is worked into the addresses, the referrer and the title, so fields of two images never
  // coincide. The extra text follows the ResultInfo block, which is where a test can add a further
  // extension.
  return "image { uniqueId: \"" + id + "\" originalImage { url: \"https://img.test/" + id +
         ".jpg\" width: 640 height: 480 } [zorvet.common.images.ResultInfo.result] { referrerDocId: \"ref-" + id +
         "\" imageSourceUrl: \"https://page.test/" + id + "\" pageTitle: \"Page " + id + "\" siteTitle: \"site\" } " +
         extra + " }";
}

// Numbers the images from zero: Images(2) holds id0 and id1, and Images(0) is a group with no
// image, which is still a valid answer.
std::string Images(int count) {
  std::string text = "imageGroup { ";
  for (int i = 0; i < count; ++i) text += ImageText("id" + std::to_string(i));
  return text + " }";
}

// Sets the two ids that go into the request: the image's own and that of its source document.
ui::ImageItem Item(const std::string& docid, const std::string& sourceDocid) {
  ui::ImageItem item;
  item.mutable_imageid()->set_encrypteddocid(docid);
  item.mutable_attribution()->set_sourcedocid(sourceDocid);
  return item;
}

std::vector<std::string> Ids(const std::vector<ui::ImageItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.imageid().encrypteddocid());
  return ids;
}

// Runs the real fetch over real sockets: settings point the host at the loopback server, and the
// broker offers an HTTP service that accepts its certificate. A test sets the reply with answer,
// calls fetch, then looks at the items, the server's requests or the captured log.
class RelatedImagesFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timing line is logged at INFO, so the level is opened fully here; TearDown puts the old
    // one back.
    previousLevel_ = toolkit::Logger::setLevel(toolkit::Level::kAll);
    ImageSearchSettings settings;
    // The port is known only once the server runs, so the host setting is put together here and
    // not as a constant.
    settings.relatedImagesHost = "127.0.0.1:" + std::to_string(server_.port());
    ImageSearchSettings::set(settings);
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:image_search_test"));
    // The app's HTTP service over a client that trusts the server's certificate.
    toolkit::HttpClientSettings clientSettings;
    // Without this the TLS handshake with the loopback server would fail, as its certificate is
    // not among the usual roots.
    clientSettings.extraTrustedCaFile = TestCertificate::Shared().certificateFile();
    auto service = std::make_shared<ferrane::http::HttpServiceWrappingHttpClient>(
        std::make_shared<ferrane::http::HttpSender>(std::make_shared<toolkit::HttpClient>(clientSettings)));
    broker_->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &hs::HttpServiceDescriptor::instance(),
        [service] { return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(service)); }, std::nullopt, false});
  }
  void TearDown() override {
    // Settings and log level outlive the fixture, so both are put back for the tests that follow.
    ImageSearchSettings::set(ImageSearchSettings());
    toolkit::Logger::setLevel(previousLevel_);
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  std::vector<ui::ImageItem> fetch(const ui::ImageItem& item) {
    auto client = hs::HttpServiceClient::fromHandle(
        broker_, broker_->resolveInterface(hs::HttpServiceDescriptor::instance()).as<hs::HttpServiceHandle>());
    auto fetched = fetchRelatedImages(client, item);
    // The answer comes over a real socket, while the isolate's clock is virtual and does not
    // advance by itself, so the wait goes by real time, at most 60 seconds.
    toolkit::testing::AwaitRealCondition([&] { return fetched.isCompleted(); }, toolkit::Seconds(60));
    // A fetch is expected to turn its failures into an empty list. An error in the future is
    // therefore reported here, otherwise the empty result returned below would look like a handled
    // failure.
    if (fetched.hasError()) {
      ADD_FAILURE() << fetched.error().text();
      return {};
    }
    return fetched.value();
  }
  // Sets the reply for the fetch path, sent as one chunk. The route names the path without its
  // query, so one reply serves requests for different ids.
  void answer(const std::string& body, int status = 200) {
    server_.route("GET", "/async/imgrel", {.status = status, .chunks = {body}});
  }
  // Leaves out the INFO timing lines and joins logger name and message with a space, the form the
  // expectations are written in.
  std::vector<std::string> warnings() const {
    std::vector<std::string> lines;
    for (const auto& record : logs_.records()) {
      if (record.level == toolkit::Level::kWarning) lines.push_back(record.loggerName + " " + record.message);
    }
    return lines;
  }

  toolkit::Level previousLevel_ = toolkit::Level::kInfo;
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  LoopbackServer server_{LoopbackServer::Options{.certificate = &TestCertificate::Shared()}};
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::BrokerImpl> broker_;
  // As a member it is already capturing when SetUp runs, so tests that compare log lines over
  // several rounds clear it first.
  toolkit::ScopedLogCapture logs_;
};

TEST_F(RelatedImagesFetchTest, TheRequestCarriesBothIdsAsQueryComponentsAndTheFixedUserAgent) {
  struct Case {
    std::string docid, sourceDocid, query;
  };
  // Commas and colons separate the parts inside async, so those within an id must be escaped as
  // well: ",1:2" becomes "%2C1%3A2". Letters, digits and "-_.~" stay as they are, and the two
  // bytes of the accented letter are escaped one by one.
  const Case cases[] = {
      {"AbC-9_x.y~z", "src-1", "async=imgdet:AbC-9_x.y~z,docid:src-1,_fmt:pb&kind=img"},
      // An empty source id still sends the request.
      {"d1", "", "async=imgdet:d1,docid:,_fmt:pb&kind=img"},
      // Separators, blanks, percent signs and other bytes cannot add or cut parameters.
      {"a&kind=x#frag", "b=c d%", "async=imgdet:a%26kind%3Dx%23frag,docid:b%3Dc%20d%25,_fmt:pb&kind=img"},
      {"caf\xC3\xA9,1:2", "/?", "async=imgdet:caf%C3%A9%2C1%3A2,docid:%2F%3F,_fmt:pb&kind=img"},
  };
  answer(Encoded(Images(1)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].docid);
    EXPECT_EQ(Ids(fetch(Item(cases[i].docid, cases[i].sourceDocid))), std::vector<std::string>{"id0"});
    // Requests pile up over the cases, so i + 1 shows that each fetch sent exactly one and that
    // index i is the current case's.
    ASSERT_EQ(server_.requests().size(), i + 1);
    const auto request = server_.requests()[i];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/async/imgrel?" + cases[i].query);
    EXPECT_EQ(request.headerValues("User-Agent"),
              std::vector<std::string>{
                  "VeltraBramwick/1.0.1 (Linux; Corvane/5.0) VRTK/7 AppleWebKit/534.30 (KHTML, like Gecko)"});
    EXPECT_EQ(request.body, "");
  }
  // The address is always built from the host in the settings, here with the server's port, and
  // uses https.
  EXPECT_EQ(relatedImagesUrl(Item("d1", "s1")),
            "https://127.0.0.1:" + std::to_string(server_.port()) + "/async/imgrel?async=imgdet:d1,docid:s1,_fmt:pb&kind=img");
}

TEST_F(RelatedImagesFetchTest, AtMostTenImagesComeBackInTheAnswersOrderAndTheParseIsTimed) {
  struct Case {
    int sent;
    size_t expected;
  };
  // One count above the limit of ten, one below it, and an answer without images, which must give
  // an empty list with no warning.
  for (const Case c : {Case{25, 10}, Case{3, 3}, Case{0, 0}}) {
    SCOPED_TRACE(c.sent);
    answer(Encoded(Images(c.sent)));
    // Drops the lines of the round before, so the comparison below sees one timing line and
    // nothing else.
    logs_.clear();
    const std::vector<std::string> ids = Ids(fetch(Item("d", "s")));
    ASSERT_EQ(ids.size(), c.expected);
    // Checks order as well as number: of 25 images the first ten stay, id0 to id9.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], "id" + std::to_string(i));
    // The virtual clock stands still while the parse runs.
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{
                                 "INFO related_images_fetcher RelatedImagesResponse.fromBuffer took 0:00:00.000000"});
  }
}

TEST_F(RelatedImagesFetchTest, FailuresGiveTheEmptyListAndAWarning) {
  // A status other than success is logged with the redacted address, and the exact comparison
  // shows that no parse warning follows it.
  answer("not found", 404);
  EXPECT_TRUE(fetch(Item("d404", "s")).empty());
  EXPECT_EQ(warnings(), std::vector<std::string>{"related_images_fetcher HTTP request to " +
                                                 ferrane::redact(relatedImagesUrl(Item("d404", "s"))) +
                                                 " resulted in status code 404"});

  logs_.clear();
  // The low three bits of the first byte are 7, which is no valid protobuf wire type, so the parse
  // must fail although the status is 200.
  answer("\xFF\xFF\xFF not a protobuf");
  EXPECT_TRUE(fetch(Item("dbad", "s")).empty());
  // ASSERT, because the checks below call back() on the records, which needs at least one to be
  // there.
  ASSERT_EQ(warnings(), std::vector<std::string>{"related_images_fetcher failed to fetch related images for: "
                                                 "encryptedDocid: \"dbad\""});
  EXPECT_TRUE(logs_.records().back().error.has_value());
  EXPECT_TRUE(logs_.records().back().stackTrace.has_value());

  // A host that refuses the connection: the send fails, the page gets nothing.
  logs_.clear();
  // Replaces the host after SetUp; the next fetch picks it up because the address is built from
  // the current settings at that time.
  ImageSearchSettings settings;
  settings.relatedImagesHost = "127.0.0.1:1";
  ImageSearchSettings::set(settings);
  EXPECT_TRUE(fetch(Item("dgone", "s")).empty());
  // Counts the warnings without comparing their text.
  EXPECT_EQ(warnings().size(), 1u);
}

TEST(ImageSearchSettingsTest, TheHostSettingReplacesTheBuiltInHost) {
  EXPECT_EQ(ImageSearchSettings::fromProperties().relatedImagesHost, "www.orrindale.com");
  // ASSERT, since without the property in place the next comparison would say nothing about the
  // override.
  ASSERT_TRUE(platform::properties::Set(kRelatedImagesHostProperty, "127.0.0.1:8443"));
  EXPECT_EQ(ImageSearchSettings::fromProperties().relatedImagesHost, "127.0.0.1:8443");
  // Clears the override so that later tests in the process see the built-in host again.
  platform::properties::Set(kRelatedImagesHostProperty, "");
  EXPECT_EQ(ImageSearchSettings::fromProperties().relatedImagesHost, "www.orrindale.com");
}

TEST(RelatedImagesConvertTest, EachImageBecomesAnItemWithItsAttributionSizesAndId) {
  // A lambda lets the response be const. It uses EXPECT because ASSERT returns without a value,
  // which does not compile in a function that returns one.
  const RelatedImagesResponse response = [] {
    RelatedImagesResponse r;
    EXPECT_TRUE(r.ParseFromString(Encoded(
        "imageGroup { "
        "image { uniqueId: \"u1\" originalImage { url: \"https://img.test/1\" width: 800 height: 600 } "
        "  thumbnail { url: \"https://thumb.test/1\" width: 80 height: 60 } "
        "  [zorvet.common.images.ResultInfo.result] { referrerDocId: \"r1\" referrerUrl: \"https://ref.test/1\" "
        "    pageTitle: \"Title\" summary: \"Summary\" siteTitle: \"Site\" imageSourceUrl: \"https://src.test/1\" } } "
        "image { uniqueId: \"u2\" [zorvet.common.images.ResultInfo.result] { referrerUrl: \"https://ref.test/2\" } } "
        "}")));
    return r;
  }();
  const std::vector<ui::ImageItem> items = convertRelatedImagesToItems(response);
  ASSERT_EQ(items.size(), 2u);
  // The first image has both a referrer and an image source address, and the image source wins.
  // The referrer's own address appears nowhere in the item.
  EXPECT_EQ(items[0].ShortDebugString(),
            "image { sourceUrl: \"https://img.test/1\" width: 800 height: 600 } "
            "thumbnail { sourceUrl: \"https://thumb.test/1\" width: 80 height: 60 } "
            "attribution { sourceName: \"Site\" sourceUrl: \"https://src.test/1\" sourceTitle: \"Title\" "
            "sourceImageSummary: \"Summary\" sourceDocid: \"r1\" } imageId { encryptedDocid: \"u1\" }");
  // The referrer stands in for a missing image source; no thumbnail, no annotations.
  EXPECT_EQ(items[1].attribution().sourceurl(), "https://ref.test/2");
  EXPECT_FALSE(items[1].has_thumbnail());
  EXPECT_FALSE(items[1].has_annotations());
  // The optional second argument caps the number of items: 1 out of the 2 images here.
  EXPECT_EQ(convertRelatedImagesToItems(response, 1).size(), 1u);
}

TEST(RelatedImagesConvertTest, AnImageWithoutResultInfoIsLoggedAndStillConverted) {
  toolkit::Level previous = toolkit::Logger::setLevel(toolkit::Level::kAll);
  toolkit::ScopedLogCapture logs;
  RelatedImagesResponse response;
  ASSERT_TRUE(response.ParseFromString(Encoded("imageGroup { image { uniqueId: \"bare\" } }")));
  const std::vector<ui::ImageItem> items = convertRelatedImagesToItems(response);
  // Put back ahead of the item checks, since a failed ASSERT leaves the test at once.
  toolkit::Logger::setLevel(previous);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].imageid().encrypteddocid(), "bare");
  // Protobuf accessors give defaults for unset fields, so this reads the same whether or not the
  // attribution was set.
  EXPECT_EQ(items[0].attribution().sourceurl(), "");
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"WARNING related_images_converter We always should have "
                                                   "ResultInfo extension in RelatedImagesResponse"});
}

TEST(RelatedImagesConvertTest, RichMetadataCopiesOnlyTheSetFieldsUnderTheCardsNames) {
  struct Case {
    std::string name;
    std::string rich;        // inside [zorvet.plugins.images.RichMetadata.richMetadata] { }
    std::string annotations; // the converted annotations, or "" for none
  };
  // The counts change names on the way: ratingCount 12 and voteOrReviewCount 7 both arrive as
  // reviewCount. Presence decides what is copied, not the value, so availability false and
  // commentCount 0 must survive. The expected text lists fields by their numbers in the card's
  // message, hence an order that differs from the input.
  const Case cases[] = {
      {"product only", "product { name: \"Kettle\" availability: false ratingCount: 12 priceValue: 12.5 "
                       "priceCurrency: \"USD\" }",
       "search { product { reviewCount: 12 name: \"Kettle\" availability: false priceValue: 12.5 "
       "priceCurrency: \"USD\" } }"},
      {"recipe", "recipe { starsRating: 4.5 name: \"Soup\" ingredient: \"leek\" ingredient: \"salt\" time: \"PT1H\" "
                 "yield: \"4\" voteOrReviewCount: 7 }",
       "search { recipe { starsRating: 4.5 reviewCount: 7 name: \"Soup\" ingredient: \"leek\" ingredient: \"salt\" "
       "time: \"PT1H\" yield: \"4\" } }"},
      {"video", "video { name: \"Clip\" viewCount: 1234 uploadDate: 1600000000000 author: \"Ann\" likesCount: 1 "
                "commentCount: 0 isAnimatedImage: true }",
       "search { video { name: \"Clip\" viewCount: 1234 uploadDate: 1600000000000 author: \"Ann\" likesCount: 1 "
       "commentCount: 0 isAnimatedImage: true } }"},
      {"nothing known", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelatedImagesResponse response;
    ASSERT_TRUE(response.ParseFromString(
        Encoded("imageGroup { " + ImageText("x", "[zorvet.plugins.images.RichMetadata.richMetadata] { " + c.rich + " }") +
                " }")));
    // The item is taken with at(), which throws on an empty result where an index would be
    // undefined behaviour.
    const ui::ImageItem item = convertRelatedImagesToItems(response).at(0);
    // Rich metadata is there, so annotations are too, empty when nothing is known.
    ASSERT_TRUE(item.has_annotations());
    EXPECT_EQ(item.annotations().ShortDebugString(), c.annotations);
  }
}

// The virtual clock does not move during the work, so the logged duration is exactly zero and can
// be compared as text.
TEST(TimedRunTest, AFailurePassesOnWithoutALogLine) {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Level previous = toolkit::Logger::setLevel(toolkit::Level::kAll);
  toolkit::ScopedLogCapture logs;
  const toolkit::Logger& logger = toolkit::Logger::Get("timed_run_test");
  EXPECT_EQ(timedRun(logger, "work", [] { return 42; }), 42);
  // The return type is spelled out because a lambda that only throws would otherwise be deduced as
  // returning void.
  EXPECT_THROW(timedRun(logger, "broken", []() -> int { throw toolkit::ArgumentError("bad"); }), toolkit::ArgumentError);
  toolkit::Logger::setLevel(previous);
  // The single line belongs to the run that returned 42; the one that threw passed its exception
  // on and logged nothing.
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"INFO timed_run_test work took 0:00:00.000000"});
}

}  // namespace
}  // namespace dockui::features::cards::image_search
