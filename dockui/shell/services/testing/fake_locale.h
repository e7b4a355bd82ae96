// FakeLocale: the locale service as the code that reads the device's locales
// sees it. It answers with the locales the test sets, or fails while `fail` is
// set; it offers no locale channel.
//
// Example:
//   auto locale = std::make_shared<FakeLocale>();
//   locale->lastSpoken = "en-US";
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <string>

#include "orrindale/ferrane/tidelantern/system/services/locale_service/locale_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeLocale final : public ::orrindale::ferrane::tidelantern::system::services::locale_service::LocaleService {
 public:
  using Locale = ::ferrane::Ref<google::protobuf::StringValue>;

  // What the default and the last spoken locale are answered with.
  std::string defaultLocale = "en-US";
  std::string lastSpoken = "de-DE";
  // Both reads fail (StateError "no locale") while set.
  bool fail = false;

  toolkit::Future<Locale> getDefaultLocale(ferrane::CalleeContext&) override { return answer(defaultLocale); }
  toolkit::Future<Locale> getLastSpokenLocale(ferrane::CalleeContext&) override { return answer(lastSpoken); }
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>> getDefaultLocaleChannelPublisher() override {
    return nullptr;
  }

 private:
  toolkit::Future<Locale> answer(const std::string& locale) const {
    if (fail) return toolkit::Future<Locale>::Failed(toolkit::StateError("no locale"));
    google::protobuf::StringValue value;
    value.set_value(locale);
    return toolkit::MakeFuture(Locale(value));
  }
};

}  // namespace dockui::shell::testing
