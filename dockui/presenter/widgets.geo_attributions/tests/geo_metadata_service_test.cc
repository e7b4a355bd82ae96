// The geo metadata fetcher over the broker, loaded from its agent's generated
// injection, against a loopback HTTPS server the tests start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/systest/tool.h"
#include "dockui/framework/broker.h"
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_service.h"
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_fetcher.interface_exports.ferrane.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/runtime/uri.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::presenter {
namespace {

using ferrane::Ref;
using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using toolkit::testing::TestCertificate;
namespace serving = ::geo_serving_proto::photos;

// The item's key uses the front end enum of the serving proto, not the photo service's enum used
// in Photo(); the request builder converts between them.
orrindale::api::client_op::ui::ImageItem Item(serving::ImageFrontendType frontend, const std::string& id) {
  orrindale::api::client_op::ui::ImageItem item;
  item.mutable_imageid()->mutable_imagekey()->set_frontend(frontend);
  item.mutable_imageid()->mutable_imagekey()->set_id(id);
  return item;
}

// The account name serves as the mark by which the tests recognise a record in the answer.
geo_photo_service::PhotoMetadata Photo(const std::string& id, const std::string& name) {
  geo_photo_service::PhotoMetadata photo;
  photo.mutable_imagekey()->set_frontend(geo_photo_service::IMAGE_KASTEL);
  photo.mutable_imagekey()->set_id(id);
  photo.mutable_attribution()->add_account()->mutable_name()->set_text(name);
  return photo;
}

// `text` decoded by basenc as URL-safe Base64.
std::string Base64UrlDecoded(const std::string& text) {
  // Decoding with a separate tool keeps the check independent of the Abseil code that did the
  // encoding.
  const systest::ToolResult r = systest::RunTool({"basenc", "--base64url", "-d"}, text);
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so cannot be
  // used in a function that returns a string.
  EXPECT_TRUE(r.ok()) << "basenc --base64url -d: " << r.err;
  return r.out;
}

// Runs each test through the whole path: broker, generated injection, service and HTTP client,
// down to a local TLS server. SetUp() points the process-wide settings at that server and
// registers the agent's interfaces; fetch() then resolves the service and calls it.
class GeoMetadataServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GeoMetadataSettings settings;
    settings.host = "127.0.0.1:" + std::to_string(server_.port());
    // The server presents the test certificate, which the client accepts only with this file as an
    // extra trust source.
    settings.extraTrustedCaFile = TestCertificate::Shared().certificateFile();
    // Small enough for the 5000-byte body of the failure cases to exceed it.
    settings.maxBodyBytes = 4096;
    // Bounds the case in which the server never answers, which would otherwise wait for the
    // default 30 seconds.
    settings.totalTimeout = toolkit::Seconds(2);
    GeoMetadataSettings::set(settings);
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    // The order is fixed by what each step needs: the agent's broker comes from the root, the
    // injector and the factories from the agent's broker, and the interfaces must be registered
    // before fetch() can resolve them.
    broker_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider(geo_metadata_fetcher::agentId().id()));
    entries_ = geo_metadata_fetcher::getRegisteredInterfaceFactories(
        broker_, geo_metadata_fetcher::newAgentScopeInjector(broker_));
    for (const auto& entry : entries_) broker_->registerAnnotatedInterface(entry);
  }
  void TearDown() override {
    // The settings outlive the fixture, so the defaults are put back; a later test would otherwise
    // ask a server that is gone.
    GeoMetadataSettings::set(GeoMetadataSettings());
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // "FetchGeoMetadata" over the broker, waited for in real time.
  toolkit::Future<Ref<geo_attributions::FetchGeoMetadataResponse>> fetch(
      std::vector<orrindale::api::client_op::ui::ImageItem> items) {
    geo_attributions::FetchGeoMetadataRequest request;
    for (auto& item : items) *request.add_itemitems() = item;
    auto client = geo_attributions::GeoMetadataServiceClient::fromHandle(
        broker_, broker_->resolveInterface(geo_attributions::GeoMetadataServiceDescriptor::instance())
                     .as<geo_attributions::GeoMetadataServiceHandle>());
    auto answer = client.fetchGeoMetadata(Ref(request));
    // The isolate runs on a virtual clock, but sockets need real time to pass. The 60 seconds are
    // only a ceiling, as the client's own limit of 2 seconds ends a silent call much earlier.
    toolkit::testing::AwaitRealCondition([&] { return answer.isCompleted(); }, toolkit::Seconds(60));
    return answer;
  }
  // Serialises the records the way the endpoint answers in binary format, so Fetch() can parse
  // them.
  static std::string Body(const std::vector<geo_photo_service::PhotoMetadata>& photos) {
    geo_photo_service::MetadataResponse response;
    for (const auto& photo : photos) *response.add_photo() = photo;
    return response.SerializeAsString();
  }

  // Declared first, so it exists before the server and the broker are made and is destroyed after
  // them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  LoopbackServer server_{LoopbackServer::Options{.certificate = &TestCertificate::Shared()}};
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::BrokerImpl> broker_;
  std::vector<ferrane::AnnotatedInterface> entries_;
};

TEST_F(GeoMetadataServiceTest, TheAgentExportsTheServiceAndServesEveryRequestWithTheOneItMadeFirst) {
  EXPECT_EQ(geo_metadata_fetcher::agentId().id(),
            "agent:orrindale.ferrane.tidelantern.widgets.geo_attributions.geo_metadata_fetcher");
  // Fatal, because the lines below index the first entry.
  ASSERT_EQ(entries_.size(), 1u);
  EXPECT_EQ(entries_[0].descriptor, &geo_attributions::GeoMetadataServiceDescriptor::instance());
  EXPECT_TRUE(entries_[0].isExported);
  // The factory is asked twice; equal pointers show that the second request got the service made
  // for the first.
  auto first = toolkit::RunUntilComplete(entries_[0].factory());
  auto second = toolkit::RunUntilComplete(entries_[0].factory());
  EXPECT_NE(std::dynamic_pointer_cast<GeoMetadataServiceImpl>(first), nullptr);
  EXPECT_EQ(first, second);
}

TEST_F(GeoMetadataServiceTest, NoItemsAnswerTheEmptyResponseWithoutARequest) {
  auto answer = fetch({});
  ASSERT_FALSE(answer.hasError());
  EXPECT_EQ(answer.value()->photometadata_size(), 0);
  // An empty request log shows that the early return was taken, not that a failed call gave the
  // same empty response.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(GeoMetadataServiceTest, ItemsGoOutAsOneQueryEachAndRecordsComeBackInOrder) {
  // The server answers in the reverse order of the items, b/2 before a/1. Finding "Second" at
  // index 0 shows that the records are passed on as they came and not sorted back to the items.
  server_.route("GET", kPhotoMetadataPath,
                Answer{.status = 200, .chunks = {Body({Photo("b/2", "Second"), Photo("a/1", "First")})}});
  auto answer = fetch({Item(serving::IMAGE_KASTEL, "a/1"), Item(serving::IMAGE_INTERNET, "b/2")});
  ASSERT_FALSE(answer.hasError());
  ASSERT_EQ(answer.value()->photometadata_size(), 2);
  EXPECT_EQ(answer.value()->photometadata(0).attribution().account(0).name().text(), "Second");
  EXPECT_EQ(answer.value()->photometadata(1).attribution().account(0).name().text(), "First");

  const auto requests = server_.requests();
  // Two items still make one request, with a query entry for each.
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path(), "/maps/photometa/v1");
  // The request target holds just the path and the query, so a dummy scheme and host are put in
  // front to make it parse as a full URI.
  const auto parameters = toolkit::Uri::Parse("https://h" + request.target).queryParameters();
  ASSERT_EQ(parameters.size(), 1u);
  EXPECT_EQ(parameters[0].first, "bpb");
  dockui::protocol::testing::ProtocTool protoc;
  // The whole decoded text is compared, so an added, missing or reordered field fails the test,
  // not only a wrong value.
  EXPECT_EQ(protoc.decode("geo_photo_service.MetadataRequest", Base64UrlDecoded(parameters[0].second),
                          {"geo_photo_service.proto"}),
            "context {\n"
            "  productId: \"orrindale.brellick\"\n"
            "  httpResponseFormat: BINARY\n"
            "}\n"
            "query {\n"
            "  imageKey {\n"
            "    frontend: IMAGE_KASTEL\n"
            "    id: \"a/1\"\n"
            "  }\n"
            "}\n"
            "query {\n"
            "  imageKey {\n"
            "    frontend: IMAGE_INTERNET\n"
            "    id: \"b/2\"\n"
            "  }\n"
            "}\n"
            "responseSpecification {\n"
            "  component: ATTRIBUTION\n"
            "  component: DESCRIPTION\n"
            "}\n");
  // Only the framing and Host: no headers of its own.
  for (const auto& [name, value] : request.headers) {
    EXPECT_TRUE(name == "Host" || name == "host" || name == "Accept-Encoding" || name == "User-Agent") << name;
  }
}

// Each case must give a completed future without an error and with no records; a failure is not
// visible to the caller in any other way.
TEST_F(GeoMetadataServiceTest, FailuresAnswerTheEmptyResponse) {
  struct Case {
    const char* name;
    Answer answer;
  };
  // A valid body with one record: under status 500 or 404 it would parse, so only the status check
  // can make the answer empty.
  const std::string body = Body({Photo("a/1", "First")});
  const std::vector<Case> cases = {
      {"a parsable body of a failure status", Answer{.status = 500, .reason = "Error", .chunks = {body}}},
      {"not found", Answer{.status = 404, .reason = "Not Found", .chunks = {body}}},
      {"an unparsable body", Answer{.status = 200, .chunks = {"\xff\xff\xff not a response"}}},
      {"a body over the cap", Answer{.status = 200, .chunks = {std::string(5000, '\x12')}}},
      {"a connection reset", Answer{.status = 200, .chunks = {body + body}, .resetAfterBodyBytes = 3}},
      {"no answer within the time-out", Answer{.noAnswer = true}},
  };
  for (const Case& c : cases) {
    // The path is routed anew for each case, while the server and the registered service stay the
    // same.
    server_.route("GET", kPhotoMetadataPath, c.answer);
    auto answer = fetch({Item(serving::IMAGE_KASTEL, "a/1")});
    // Checked first, because fetch() also returns after its ceiling, when there may be no error or
    // value to read.
    ASSERT_TRUE(answer.isCompleted()) << c.name;
    ASSERT_FALSE(answer.hasError()) << c.name << ": " << answer.error().text();
    EXPECT_EQ(answer.value()->photometadata_size(), 0) << c.name;
  }
}

TEST_F(GeoMetadataServiceTest, AHostThatDoesNotAnswerGivesTheEmptyResponse) {
  // Starts from the fixture's settings, so that the short time-out stays and only the host
  // changes.
  GeoMetadataSettings settings = GeoMetadataSettings::current();
  {
    // The server lives only in this block. Its port was really assigned, but nothing of the test
    // listens there once the block ends.
    LoopbackServer gone;
    settings.host = "127.0.0.1:" + std::to_string(gone.port());
  }
  GeoMetadataSettings::set(settings);
  auto answer = fetch({Item(serving::IMAGE_KASTEL, "a/1")});
  ASSERT_FALSE(answer.hasError());
  EXPECT_EQ(answer.value()->photometadata_size(), 0);
}

TEST(GeoMetadataRequestTest, QueryTextIsUrlSafeBase64WithPadding) {
  geo_photo_service::MetadataRequest request;
  // Wherever these two bytes fall in the 3-byte groups of Base64, they yield a 6-bit group of
  // 111111, which is '/' in the standard alphabet and '_' in the URL-safe one. A standard encoder
  // would therefore fail the check below.
  request.mutable_context()->set_productid("\xfb\xff");
  const std::string text = encodeMetadataRequest(request);
  EXPECT_EQ(text.size() % 4, 0u);
  EXPECT_EQ(text.find_first_of("+/"), std::string::npos) << text;
  EXPECT_EQ(Base64UrlDecoded(text), request.SerializeAsString());
}

}  // namespace
}  // namespace dockui::presenter
