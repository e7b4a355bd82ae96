/*
 * Drives the photo search, memories and favourite services through brokers in one isolate, with a
 * host agent offering fakes and a caller agent using them. A test first exports a fake from the
 * host, then asks for a client on the caller's side; without the export there is no client to get.
 * Calls and channel values then travel between the two while the test runs the isolate. The fakes
 * live in the fixture, so a test can inspect what arrived or set a failure between calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/features/cards/image_search/testing/fake_favorites.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/client_utils.h"
#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "orrindale/ferrane/tidelantern/features/photo_favorite/photo_favorite_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/photo_memories/photo_memories_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/photo_search/photo_search_service.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::features::cards::image_search {
namespace {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace photo_search = ::orrindale::ferrane::tidelantern::features::photo_search;
namespace photo_memories = ::orrindale::ferrane::tidelantern::features::photo_memories;
namespace photo_favorite = ::orrindale::ferrane::tidelantern::features::photo_favorite;
using ::dockui::features::cards::image_search::testing::FakeFavorites;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::client_op::ui::ShowPhotoFavoriteStatusArgs;

// A host provider of both Invoke services: records the request bytes, answers a
// fixed result or fails with a status error.
class FakePhotos final : public photo_search::PhotoSearchService, public photo_memories::PhotoMemoriesService {
 public:
  std::vector<std::string> received;
  // While set, invoke throws this after recording the request, so a failed call still adds to
  // received.
  std::optional<ferrane::StatusException> failure;

  // One override serves both base interfaces, so requests from either service land in the same
  // list, in call order.
  toolkit::Future<ferrane::Ref<ClientOpResult>> invoke(
      ferrane::CalleeContext&, ferrane::Ref<liborrindale::ClientOpRequest> request) override {
    received.push_back(request->SerializeAsString());
    if (failure) throw *failure;
    ClientOpResult result;
    // An error code inside the result is still a successful call: it must reach the caller as
    // data, unlike failure, which fails the call itself.
    result.mutable_responsecode()->set_statuscode(::orrindale::api::ResponseCode::NOT_FOUND);
    result.mutable_responsecode()->set_errormessage("no such album");
    return toolkit::MakeFuture(ferrane::Ref<ClientOpResult>(std::move(result)));
  }
};

class PhotoServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    host_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:photo_host"));
    caller_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:caller"));
  }
  // The status channel is disposed first and run to completion while the brokers are still set.
  // This happens in tests that never subscribe as well.
  void TearDown() override {
    toolkit::RunUntilComplete(favorites_->status->dispose());
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Registers impl with the host broker, then exports a handle on the root, which is what lets the
  // caller's broker find it. The handle joins the client's interface id to the host's provider id,
  // so that id must match the agent host_ was created for.
  template <class Client>
  void exportFrom(const ferrane::InterfaceDescriptor& descriptor, std::shared_ptr<ferrane::Interface> impl) {
    // The lambda holds its own shared_ptr, so the fake lives as long as the registration and the
    // same instance is handed out each time.
    host_->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &descriptor, [impl] { return toolkit::MakeFuture(impl); }, std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *Client::unqualifiedInterfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider("agent:photo_host");
    root_->exportInterface(handle);
  }

  // Looks the interface up from the caller's side and gives nullopt when no provider has been
  // exported, so tests check has_value before use.
  template <class Client>
  std::optional<Client> optionalClient() {
    return ferrane::internalOnlyNewClientOptional<Client>(
        caller_, [](std::shared_ptr<ferrane::Broker> b, ferrane::Handle h) { return Client(std::move(b), h); },
        Client::unqualifiedInterfaceId()->id(), *caller_);
  }

  // Declared ahead of the brokers, so it is constructed before them and destroyed after them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::BrokerImpl> host_;
  std::shared_ptr<ferrane::BrokerImpl> caller_;
  std::shared_ptr<FakePhotos> photos_ = std::make_shared<FakePhotos>();
  std::shared_ptr<FakeFavorites> favorites_ = std::make_shared<FakeFavorites>();
};

liborrindale::ClientOpRequest Request() {
  liborrindale::ClientOpRequest request;
  request.mutable_clientop()->set_clientopname("ui.SHOW_IMAGES");
  request.mutable_clientopcontext()->set_conversationid("conv-1");
  request.mutable_clientopcontext()->set_interactionid(4);
  ::orrindale::api::ProtobufMapEntry* arg = request.mutable_clientop()->mutable_args()->add_arg();
  arg->set_key("args");
  arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.ShowImagesArgs");
  // The length is given because the data ends in a zero byte: without it the string would stop
  // after three bytes and the unchanged check would miss the fourth.
  arg->mutable_value()->set_protobufdata(std::string("\x10\x01\xff\x00", 4));
  return request;
}

TEST_F(PhotoServicesTest, WithoutAProviderTheClientsAreAbsent) {
  EXPECT_FALSE(optionalClient<photo_search::PhotoSearchServiceClient>().has_value());
  EXPECT_FALSE(optionalClient<photo_memories::PhotoMemoriesServiceClient>().has_value());
  EXPECT_FALSE(optionalClient<photo_favorite::PhotoFavoriteServiceClient>().has_value());
}

TEST_F(PhotoServicesTest, InvokePassesRequestAndResultThroughUnchanged) {
  exportFrom<photo_search::PhotoSearchServiceClient>(photo_search::PhotoSearchServiceDescriptor::instance(), photos_);
  exportFrom<photo_memories::PhotoMemoriesServiceClient>(photo_memories::PhotoMemoriesServiceDescriptor::instance(),
                                                         photos_);
  auto search = optionalClient<photo_search::PhotoSearchServiceClient>();
  auto memories = optionalClient<photo_memories::PhotoMemoriesServiceClient>();
  ASSERT_TRUE(search.has_value());
  ASSERT_TRUE(memories.has_value());
  const liborrindale::ClientOpRequest request = Request();

  // Both calls finish before the loop body starts, so received already holds two requests, the
  // search one first.
  for (const auto& result : {toolkit::RunUntilComplete(search->invoke(ferrane::Ref<liborrindale::ClientOpRequest>(request))),
                             toolkit::RunUntilComplete(
                                 memories->invoke(ferrane::Ref<liborrindale::ClientOpRequest>(request)))}) {
    EXPECT_EQ(result->responsecode().statuscode(), ::orrindale::api::ResponseCode::NOT_FOUND);
    EXPECT_EQ(result->responsecode().errormessage(), "no such album");
  }
  EXPECT_EQ(photos_->received, std::vector<std::string>(2, request.SerializeAsString()));

  // The provider's failure fails the call with its status.
  photos_->failure = ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "photos offline");
  auto failed = search->invoke(ferrane::Ref<liborrindale::ClientOpRequest>(request));
  // Draining the isolate lets the call finish while the future stays at hand, so its error can be
  // read below.
  isolate_.runUntilIdle();
  ASSERT_TRUE(failed.hasError());
  const auto* status = toolkit::ErrorAs<ferrane::StatusException>(failed.error().error);
  ASSERT_NE(status, nullptr) << failed.error().text();
  EXPECT_EQ(status->code(), util::task::UNAVAILABLE);
}

TEST_F(PhotoServicesTest, FavouriteStatusReachesTheCallbackUntilTheParentGoes) {
  exportFrom<photo_favorite::PhotoFavoriteServiceClient>(photo_favorite::PhotoFavoriteServiceDescriptor::instance(),
                                                         favorites_);
  auto client = optionalClient<photo_favorite::PhotoFavoriteServiceClient>();
  ASSERT_TRUE(client.has_value());
  auto parent = std::make_shared<ferrane::DefaultLifecycleHost>();
  int received = 0;
  // The subscription must be complete before the first setValue. The callback refers to the local
  // received, and the parent's disposal ends the subscription before the test returns.
  toolkit::RunUntilComplete(client->subscribeToFavoriteStatusChannel(
      [&received](const ferrane::Ref<ShowPhotoFavoriteStatusArgs>&) {
        ++received;
        return toolkit::MakeFuture();
      },
      parent));
  toolkit::RunUntilComplete(favorites_->status->setValue(ferrane::Ref<ShowPhotoFavoriteStatusArgs>()));
  isolate_.runUntilIdle();
  EXPECT_EQ(received, 1);

  toolkit::RunUntilComplete(parent->dispose());
  isolate_.runUntilIdle();
  ShowPhotoFavoriteStatusArgs other;
  // Adds an unknown field so that this value differs from the first, empty one. The count staying
  // at 1 then cannot be put down to an equal value being skipped.
  other.GetReflection()->MutableUnknownFields(&other)->AddVarint(1, 1);
  toolkit::RunUntilComplete(favorites_->status->setValue(ferrane::Ref<ShowPhotoFavoriteStatusArgs>(other)));
  isolate_.runUntilIdle();
  EXPECT_EQ(received, 1);
}

}  // namespace
}  // namespace dockui::features::cards::image_search
