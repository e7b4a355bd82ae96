// FakeSkeinService: the toolkit service as the code that loads assets and
// parses locales sees it. It answers assets and parsed locales from the tables
// the test fills (anything else fails), records the locales parsed, and
// publishes the default locale and window dimensions the test sets.
//
// Example:
//   auto skein = std::make_shared<FakeSkeinService>();
//   skein->assets["map.html"] = "<div id=\"map\"></div>";
//   skein->parsed["de"] = "de-DE";
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "orrindale/ferrane/services/skein_service/proto/skein_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::client::testing {

class FakeSkeinService final : public ::orrindale::ferrane::services::skein_service::proto::SkeinService {
 public:
  using String = ::ferrane::Ref<google::protobuf::StringValue>;
  using Bytes = ::ferrane::Ref<google::protobuf::BytesValue>;
  using Dimensions = ::orrindale::ferrane::services::skein_service::proto::WindowDimensionsResponse;

  // Asset contents by path; a missing path fails (StateError "no asset <path>").
  std::map<std::string, std::string> assets;
  // Parsed locales by language; a missing language fails with INVALID_ARGUMENT
  // and `invalidLocale`.
  std::map<std::string, std::string> parsed;
  std::string invalidLocale = "The locale provided is invalid.";
  // The languages parsed, in order.
  std::vector<std::string> parseCalls;
  std::shared_ptr<::ferrane::ValuePublisher<google::protobuf::StringValue>> defaultLocale =
      ::ferrane::ValuePublisher<google::protobuf::StringValue>::Create();
  std::shared_ptr<::ferrane::ValuePublisher<Dimensions>> dimensions = ::ferrane::ValuePublisher<Dimensions>::Create();

  toolkit::Future<String> getDefaultLocale(::ferrane::CalleeContext&) override {
    return toolkit::Future<String>::Failed(toolkit::StateError("not used"));
  }
  toolkit::Future<String> parseLocale(::ferrane::CalleeContext&, String language) override {
    parseCalls.push_back(language->value());
    auto found = parsed.find(language->value());
    if (found == parsed.end()) {
      return toolkit::Future<String>::Failed(
          ::ferrane::StatusException::FromStatusCode(::util::task::INVALID_ARGUMENT, invalidLocale));
    }
    google::protobuf::StringValue locale;
    locale.set_value(found->second);
    return toolkit::MakeFuture(String(locale));
  }
  toolkit::Future<::ferrane::Ref<Dimensions>> getWindowDimensions(::ferrane::CalleeContext&) override {
    return toolkit::Future<::ferrane::Ref<Dimensions>>::Failed(toolkit::StateError("not used"));
  }
  toolkit::Future<Bytes> loadAsset(::ferrane::CalleeContext&, String path) override {
    auto found = assets.find(path->value());
    if (found == assets.end()) return toolkit::Future<Bytes>::Failed(toolkit::StateError("no asset " + path->value()));
    google::protobuf::BytesValue bytes;
    bytes.set_value(found->second);
    return toolkit::MakeFuture(Bytes(bytes));
  }
  std::shared_ptr<::ferrane::BasePublisher<google::protobuf::StringValue>> getDefaultLocaleChannelPublisher() override {
    return defaultLocale;
  }
  std::shared_ptr<::ferrane::BasePublisher<Dimensions>> getWindowDimensionsChannelPublisher() override {
    return dimensions;
  }
};

}  // namespace ferrane::client::testing
