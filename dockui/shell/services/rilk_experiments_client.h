// dockui/shell/services/rilk_experiments_client.h
//
// RilkExperimentsClient: what flag readers use to read experiment flags.
// getValue() asks the implementation for the Flag that the experiments service
// holds under the declaration's name and reads it with asType(), so a value
// that is missing or of another kind reads as the declared default. Reading a
// flag fails only when the service holds a message for a flag that is not a
// message flag (asType()'s TypeError): an implementation answers the shared
// default Flag when the service fails, does not know the flag or does not
// answer in time.
//
// getFlags() answers every flag in force (an empty RilkFlags on failure).
//
// Implementations:
// - RilkExperimentsClientImpl: asks the experiments service once per flag name
//   and keeps that answer for the client's life, so concurrent and later reads
//   of one name share one request. A request gets kExperimentsTimeLimit. A flag
//   the service does not know logs a WARNING; the first failure of a client
//   (an error or a time-out) logs one banner at SEVERE through severePII, which
//   shows only "[REDACTED]" unless personal-data logging is on. No flag value
//   is ever logged.
// - DummyRilkExperimentsClient: no service; every flag reads its default.
//
// Example:
//   static const auto flag = BoolFlag::ofBool("WebContent__x", true);
//   bool on = co_await client.getValue(flag);  // true unless the service says otherwise
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "dockui/client/experiments/flag.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell {

namespace experiments = orrindale::ferrane::tidelantern::system::services::experiments;

inline constexpr toolkit::Duration kExperimentsTimeLimit = toolkit::Seconds(20);

class RilkExperimentsClient {
 public:
  virtual ~RilkExperimentsClient() = default;

  // A new RilkExperimentsClientImpl over `service` with nothing cached.
  static std::shared_ptr<RilkExperimentsClient> create(experiments::RilkExperimentsServiceClient service);

  // getValue()
  //
  // The value of `flag` as its declaration's type. The client must outlive the
  // returned future.
  template <ferrane::experiments::FlagDeclaration D>
  toolkit::Future<ferrane::experiments::FlagValueType<D>> getValue(D flag) {
    ferrane::Ref<ferrane::experiments::Flag> value = co_await getFlag(std::string(flag.name()));
    co_return ferrane::experiments::asType(*value, flag);
  }

  // getFlags()
  //
  // Every flag in force; never fails. A client that knows no table answers an
  // empty RilkFlags.
  virtual toolkit::Future<ferrane::Ref<experiments::RilkFlags>> getFlags();

 protected:
  // The Flag held under `name`; never fails (the shared default Flag stands for
  // every failure).
  virtual toolkit::Future<ferrane::Ref<ferrane::experiments::Flag>> getFlag(std::string name) = 0;
};

class RilkExperimentsClientImpl final : public RilkExperimentsClient {
 public:
  explicit RilkExperimentsClientImpl(experiments::RilkExperimentsServiceClient service);

  toolkit::Future<ferrane::Ref<experiments::RilkFlags>> getFlags() override;

 protected:
  toolkit::Future<ferrane::Ref<ferrane::experiments::Flag>> getFlag(std::string name) override;

 private:
  toolkit::Future<ferrane::Ref<ferrane::experiments::Flag>> fetch(std::string name);
  // The failure banner, once per client.
  void reportFailure(const toolkit::AsyncError& error);

  experiments::RilkExperimentsServiceClient service_;
  std::map<std::string, toolkit::Future<ferrane::Ref<ferrane::experiments::Flag>>> answers_;
  bool bannerLogged_ = false;
};

class DummyRilkExperimentsClient final : public RilkExperimentsClient {
 public:
  toolkit::Future<ferrane::Ref<experiments::RilkFlags>> getFlags() override;

 protected:
  toolkit::Future<ferrane::Ref<ferrane::experiments::Flag>> getFlag(std::string name) override;
};

// For agents whose requirement on the experiments service is optional.
struct OptionalRilkExperimentsClientModule {
  // The dummy client without a service client, else a new client over it.
  static std::shared_ptr<RilkExperimentsClient> provideRilkExperimentsClient(
      std::optional<experiments::RilkExperimentsServiceClient> service);
};

namespace internal {
// The text of the failure banner for `error` (see the .cc).
std::string ExperimentsFailureBanner(const toolkit::AsyncError& error);
}  // namespace internal

}  // namespace dockui::shell
