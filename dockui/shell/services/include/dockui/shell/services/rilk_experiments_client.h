// dockui/shell/services/rilk_experiments_client.h
//
// RilkExperimentsClient: what flag readers use to read experiment flags.
// getValue() asks the implementation for the Flag that the experiments service
// holds under the declaration's name and reads it with asType(), so a value
// that is missing or of another kind reads as the declared default. Reading a
// flag never fails: an implementation answers the shared default Flag when the
// service fails, does not know the flag or does not answer in time.
//
// Example:
//   static const auto flag = BoolFlag::ofBool("WebContent__x", true);
//   bool on = co_await client.getValue(flag);  // true unless the service says otherwise
#pragma once

#include <string>

#include "dockui/client/experiments/flag.h"
#include "platform/toolkit/future.h"

namespace dockui::shell {

class RilkExperimentsClient {
 public:
  virtual ~RilkExperimentsClient() = default;

  // getValue()
  //
  // The value of `flag` as its declaration's type. The client must outlive the
  // returned future.
  template <ferrane::experiments::FlagDeclaration D>
  toolkit::Future<ferrane::experiments::FlagValueType<D>> getValue(D flag) {
    ferrane::Ref<ferrane::experiments::Flag> value = co_await getFlag(std::string(flag.name()));
    co_return ferrane::experiments::asType(*value, flag);
  }

 protected:
  // The Flag held under `name`; never fails (the shared default Flag stands for
  // every failure).
  virtual toolkit::Future<ferrane::Ref<ferrane::experiments::Flag>> getFlag(std::string name) = 0;
};

}  // namespace dockui::shell
