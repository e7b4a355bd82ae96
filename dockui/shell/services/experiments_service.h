// dockui/shell/services/experiments_service.h
//
// The experiments service: one table of flag values by name, empty when made.
//   "GetRilkFlags"       every entry
//   "GetRilkFlag"        the entry of the name, or the Flag without a value
//   "OverrideRilkFlags"  the request's flags replace the whole table
//   "ResetOverrides"     the table becomes empty
// It never fails a call and never logs a value.
//
// Example:
//   auto service = RilkExperimentsModule::provideRilkExperimentsService();
#pragma once

#include <map>
#include <memory>
#include <string>

#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"

namespace dockui::shell {

namespace experiments = orrindale::ferrane::tidelantern::system::services::experiments;

namespace internal {

class RilkExperimentsService final : public experiments::RilkExperimentsService {
 public:
  toolkit::Future<ferrane::Ref<experiments::RilkFlags>> getRilkFlags(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<orrindale::ferrane::services::experiments::Flag>> getRilkFlag(
      ferrane::CalleeContext& context, ferrane::Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<void> overrideRilkFlags(ferrane::CalleeContext& context,
                                          ferrane::Ref<experiments::RilkFlags> request) override;
  toolkit::Future<void> resetOverrides(ferrane::CalleeContext& context) override;

 private:
  std::map<std::string, orrindale::ferrane::services::experiments::Flag> flags_;
};

}  // namespace internal

// The experiments agent's module.
struct RilkExperimentsModule {
  // A new service with an empty table.
  static std::shared_ptr<internal::RilkExperimentsService> provideRilkExperimentsService();
};

}  // namespace dockui::shell
