/*
 * Serves flag lookups from one in-memory table that callers can replace or empty; the calls do
 * their work at once and return finished futures.
 */
#include "dockui/shell/services/experiments_service.h"

namespace dockui::shell {

namespace internal {

using Flag = orrindale::ferrane::services::experiments::Flag;

toolkit::Future<ferrane::Ref<experiments::RilkFlags>> RilkExperimentsService::getRilkFlags(ferrane::CalleeContext&) {
  experiments::RilkFlags out;
  for (const auto& [name, flag] : flags_) (*out.mutable_flags())[name] = flag;
  return toolkit::MakeFuture(ferrane::Ref(out));
}

toolkit::Future<ferrane::Ref<Flag>> RilkExperimentsService::getRilkFlag(ferrane::CalleeContext&,
                                                                       ferrane::Ref<google::protobuf::StringValue> request) {
  // Uses find and not the map's index operator, which would add an entry for an unknown name and
  // make it show up in getRilkFlags.
  auto it = flags_.find(request->value());
  return toolkit::MakeFuture(it == flags_.end() ? ferrane::Ref<Flag>(Flag()) : ferrane::Ref<Flag>(it->second));
}

toolkit::Future<void> RilkExperimentsService::overrideRilkFlags(ferrane::CalleeContext&,
                                                                ferrane::Ref<experiments::RilkFlags> request) {
  // Clearing first makes this a replacement: if the table holds a and b, a request with only b
  // leaves only b, and an empty request leaves nothing.
  flags_.clear();
  for (const auto& [name, flag] : request->flags()) flags_[name] = flag;
  return toolkit::MakeFuture();
}

toolkit::Future<void> RilkExperimentsService::resetOverrides(ferrane::CalleeContext&) {
  flags_.clear();
  return toolkit::MakeFuture();
}

}  // namespace internal

std::shared_ptr<internal::RilkExperimentsService> RilkExperimentsModule::provideRilkExperimentsService() {
  return std::make_shared<internal::RilkExperimentsService>();
}

}  // namespace dockui::shell
