#include "dockui/features/answers/local_place/map_pages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "agents_fixture.h"

namespace dockui::local_place {
namespace {

namespace skein = ::orrindale::ferrane::services::skein_service::proto;
using StringRef = ::ferrane::Ref<google::protobuf::StringValue>;

// Answers assets from a table; anything else fails.
class FakeSkeinService final : public skein::SkeinService {
 public:
  std::map<std::string, std::string> assets;
  toolkit::Future<StringRef> getDefaultLocale(::ferrane::CalleeContext&) override {
    return toolkit::Future<StringRef>::Failed(toolkit::StateError("not used"));
  }
  toolkit::Future<StringRef> parseLocale(::ferrane::CalleeContext&, StringRef) override {
    return toolkit::Future<StringRef>::Failed(toolkit::StateError("not used"));
  }
  toolkit::Future<::ferrane::Ref<skein::WindowDimensionsResponse>> getWindowDimensions(::ferrane::CalleeContext&) override {
    return toolkit::Future<::ferrane::Ref<skein::WindowDimensionsResponse>>::Failed(toolkit::StateError("not used"));
  }
  toolkit::Future<::ferrane::Ref<google::protobuf::BytesValue>> loadAsset(::ferrane::CalleeContext&,
                                                                          StringRef path) override {
    auto found = assets.find(path->value());
    if (found == assets.end()) {
      return toolkit::Future<::ferrane::Ref<google::protobuf::BytesValue>>::Failed(
          toolkit::StateError("no asset " + path->value()));
    }
    google::protobuf::BytesValue bytes;
    bytes.set_value(found->second);
    return toolkit::MakeFuture(::ferrane::Ref(bytes));
  }
  std::shared_ptr<::ferrane::BasePublisher<google::protobuf::StringValue>> getDefaultLocaleChannelPublisher() override {
    return locale_;
  }
  std::shared_ptr<::ferrane::BasePublisher<skein::WindowDimensionsResponse>> getWindowDimensionsChannelPublisher()
      override {
    return dimensions_;
  }

 private:
  std::shared_ptr<::ferrane::ValuePublisher<google::protobuf::StringValue>> locale_ =
      ::ferrane::ValuePublisher<google::protobuf::StringValue>::Create();
  std::shared_ptr<::ferrane::ValuePublisher<skein::WindowDimensionsResponse>> dimensions_ =
      ::ferrane::ValuePublisher<skein::WindowDimensionsResponse>::Create();
};

class MapPagesTest : public shell::testing::AgentsTest {
 protected:
  void SetUp() override { provide("agent:skein", skein::SkeinServiceDescriptor::instance(), skein_); }
  void TearDown() override { endAgents(); }
  skein::SkeinServiceClient client() { return skein::SkeinServiceClient(agent("agent:places")); }

  std::shared_ptr<FakeSkeinService> skein_ = std::make_shared<FakeSkeinService>();
};

TEST_F(MapPagesTest, BothPagesComeFromTheirAssetsFilled) {
  skein_->assets[kMapPageAsset] = "<p><!--PLACE_NAME--></p><i><!--OVERLAY_VISIBILITY--></i><!--ASSIGN_VARIABLES-->";
  skein_->assets[kStreetViewPageAsset] = "<p>__PLACE_NAME__</p>__ASSIGN_VARIABLES__k=__MAPS_API_KEY__";
  MapModel model;
  model.name = "A<B";
  model.center = MapLocation{1, 2.5};
  EXPECT_EQ(toolkit::RunUntilComplete(htmlBodyForMaps(client(), model)),
            "<p>A&lt;B</p><i>visible</i>center={lat:1.0,lng:2.5};\n");
  EXPECT_EQ(toolkit::RunUntilComplete(htmlBodyForStreetView(client(), model, "KEY")),
            "<p>A&lt;B</p>center={lat:1.0,lng:2.5};\nk=KEY");
}

TEST_F(MapPagesTest, AMissingAssetFailsThePage) {
  auto page = htmlBodyForMaps(client(), MapModel{});
  isolate_.runUntilIdle();
  ASSERT_TRUE(page.isCompleted());
  EXPECT_TRUE(page.hasError());
  auto street = htmlBodyForStreetView(client(), MapModel{}, "KEY");
  isolate_.runUntilIdle();
  ASSERT_TRUE(street.isCompleted());
  EXPECT_TRUE(street.hasError());
}

}  // namespace
}  // namespace dockui::local_place
