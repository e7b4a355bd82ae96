// A toolkit service for the place tests: it answers assets from a table and
// fails every other asset and call.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "orrindale/ferrane/services/skein_service/proto/skein_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::answers::local_place::testing {

namespace skein = ::orrindale::ferrane::services::skein_service::proto;
using StringRef = ::ferrane::Ref<google::protobuf::StringValue>;

// Answers assets from a table; anything else fails.
class FakeSkeinService final : public skein::SkeinService {
 public:
  // Tests fill, replace or erase entries directly. A key must equal the requested path in full,
  // and the table is read on every loadAsset call, so a change counts from the next call on.
  std::map<std::string, std::string> assets;
  // The failure travels in the returned future and is not thrown, so a caller that comes to need
  // the locale sees an ordinary asynchronous error.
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
    // Looks the path up with find because operator[] would insert an empty entry for an unknown
    // path and turn the failure into a successful empty asset.
    auto found = assets.find(path->value());
    if (found == assets.end()) {
      return toolkit::Future<::ferrane::Ref<google::protobuf::BytesValue>>::Failed(
          toolkit::StateError("no asset " + path->value()));
    }
    // An entry whose text is empty still succeeds, with zero bytes; an absent key is what makes
    // the call fail.
    google::protobuf::BytesValue bytes;
    bytes.set_value(found->second);
    return toolkit::MakeFuture(::ferrane::Ref(bytes));
  }
  // Unlike the locale calls above, this one does not fail: it hands out a real publisher, on which
  // this class publishes nothing.
  std::shared_ptr<::ferrane::BasePublisher<google::protobuf::StringValue>> getDefaultLocaleChannelPublisher() override {
    return locale_;
  }
  std::shared_ptr<::ferrane::BasePublisher<skein::WindowDimensionsResponse>> getWindowDimensionsChannelPublisher()
      override {
    return dimensions_;
  }

 private:
  // Created together with the service and never replaced, so repeated calls of the getter return
  // the same publisher.
  std::shared_ptr<::ferrane::ValuePublisher<google::protobuf::StringValue>> locale_ =
      ::ferrane::ValuePublisher<google::protobuf::StringValue>::Create();
  std::shared_ptr<::ferrane::ValuePublisher<skein::WindowDimensionsResponse>> dimensions_ =
      ::ferrane::ValuePublisher<skein::WindowDimensionsResponse>::Create();
};

}  // namespace dockui::features::answers::local_place::testing
