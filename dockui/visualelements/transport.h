// dockui/visualelements/transport.h
//
// The road from a finished log event to the host's logging plug-in:
// - Transport<AccountType>: looks up the account of an event in the extensions of
//   its top element and hands both to a send function.
// - TransportEvent<AccountType>: an event and its account (or none).
// - SSOIdentity: the account type of the app shell's transport.
// - LedgerlyLogger: one client of the platform logger, with its own instance tag.
// - LedgerlyPlatform / MethodChannelLedgerly: the plug-in's client over the
//   logging method channel. It sends the "log" calls and answers the host's
//   "getOAuthToken" calls from the token provider of the asking logger.
//
// Example:
//   LedgerlyLogger logger;
//   auto sent = logger.log(message, serializedEvent, 11);  // "log" on the channel
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <google/protobuf/message.h>

#include "dockui/visualelements/ve_types.h"
#include "logs.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/channels/method_channel.h"

namespace dockui::visualelements {

// SSOIdentity: the signed-in account as the platform's sign-in service gives it.
struct SSOIdentity {
  std::string userId;
  std::string email;
  bool operator==(const SSOIdentity&) const = default;
};

// TransportEvent<AccountType>
//
// A missing event is refused with NullFieldError ("TransportEvent",
// "clientVisualElements"). The account type is a template argument, so an event of
// an open account type cannot be built at all.
template <typename AccountType>
class TransportEvent {
 public:
  TransportEvent(std::optional<logs::ClientVisualElementsProto> clientVisualElements,
                 std::optional<AccountType> account)
      : account_(std::move(account)) {
    if (!clientVisualElements) throw NullFieldError("TransportEvent", "clientVisualElements");
    clientVisualElements_ = std::move(*clientVisualElements);
  }

  const logs::ClientVisualElementsProto& clientVisualElements() const { return clientVisualElements_; }
  const std::optional<AccountType>& account() const { return account_; }

  bool operator==(const TransportEvent& other) const {
    return account_ == other.account_ &&
           clientVisualElements_.SerializeAsString() == other.clientVisualElements_.SerializeAsString();
  }

 private:
  logs::ClientVisualElementsProto clientVisualElements_;
  std::optional<AccountType> account_;
};

// Transport<AccountType>
//
// send(event, extensions): the account is the value under the account key when the
// top element's extensions hold it, else none; completes as the send function's
// future does.
template <typename AccountType>
class Transport {
 public:
  using SendFunction = std::function<toolkit::Future<void>(const TransportEvent<AccountType>& event)>;

  static Transport build(std::shared_ptr<const ExtensionKey<AccountType>> accountKey, SendFunction send) {
    return Transport(std::move(accountKey), std::move(send));
  }

  [[nodiscard]] toolkit::Future<void> send(const logs::ClientVisualElementsProto& event,
                                           const ExtensionDictionary& extensions) const {
    std::optional<AccountType> account;
    if (const AccountType* found = extensions.find(accountKey_)) account = *found;
    return send_(TransportEvent<AccountType>(event, std::move(account)));
  }

 private:
  Transport(std::shared_ptr<const ExtensionKey<AccountType>> accountKey, SendFunction send)
      : accountKey_(std::move(accountKey)), send_(std::move(send)) {}
  std::shared_ptr<const ExtensionKey<AccountType>> accountKey_;
  SendFunction send_;
};

// The account a logger logs for: a user id and an e-mail address.
struct AccountIdentity {
  std::string userId;
  std::string email;
};

// A token provider: the access token for one logger.
using TokenProvider = std::function<toolkit::Future<std::string>()>;

// LedgerlyPlatform: what a logger needs of the platform logger.
class LedgerlyPlatform {
 public:
  virtual ~LedgerlyPlatform() = default;
  [[nodiscard]] virtual toolkit::Future<void> log(int logSource, const std::string& logSourceName,
                                                  const google::protobuf::Message& logMessage, int instanceTag,
                                                  const std::optional<AccountIdentity>& account,
                                                  const std::string& clientVisualElements, int eventCode) = 0;
  // Stores `provider` under `instanceTag`, replacing an earlier one.
  virtual void addTokenProviderCallback(int instanceTag, TokenProvider provider) = 0;

  // The current app's instance: a MethodChannelLedgerly on the app's own host
  // connection (its isolate's messenger), created at first use and gone with
  // the app. Each app of a process has its own.
  static LedgerlyPlatform& instance();
};

// MethodChannelLedgerly
//
// The logging plug-in's client on one method channel (standard method codec). The
// handler for the host's calls is installed when it is made; the platform identity
// decides how the log source and the account travel.
class MethodChannelLedgerly final : public LedgerlyPlatform {
 public:
  // The system property naming the channel (shared with the host's plug-in) and
  // the name used when the deployment does not set it.
  static constexpr const char* kChannelProperty = "dockui.visualelements.logging_channel";
  static constexpr const char* kDefaultChannel = "dockui/ledgerly_logger";

  // On `messenger`, the current isolate's when none is given. Its handler of
  // the host's calls is removed again when it goes.
  explicit MethodChannelLedgerly(std::string channelName = channelNameFromDeployment(),
                                 toolkit::BinaryMessenger* messenger = nullptr);
  ~MethodChannelLedgerly() override;
  MethodChannelLedgerly(const MethodChannelLedgerly&) = delete;
  MethodChannelLedgerly& operator=(const MethodChannelLedgerly&) = delete;

  static std::string channelNameFromDeployment();
  const toolkit::MethodChannel& channel() const { return channel_; }

  [[nodiscard]] toolkit::Future<void> log(int logSource, const std::string& logSourceName,
                                          const google::protobuf::Message& logMessage, int instanceTag,
                                          const std::optional<AccountIdentity>& account,
                                          const std::string& clientVisualElements, int eventCode) override;
  void addTokenProviderCallback(int instanceTag, TokenProvider provider) override;

 private:
  friend class LedgerlyPlatform;
  using TokenProviders = std::map<int, TokenProvider>;
  // The isolate's own instance: it goes in the isolate's teardown together
  // with the messenger, possibly after it, so it leaves its handler (which
  // holds the token providers, not the instance) to go with the messenger.
  struct ForIsolate {};
  explicit MethodChannelLedgerly(ForIsolate);

  static toolkit::Future<toolkit::EncodableValue> handleHostCall(const TokenProviders& providers,
                                                                 const toolkit::MethodCall& call);

  toolkit::MethodChannel channel_;
  std::shared_ptr<TokenProviders> tokenProviders_;
  bool removesHandler_ = true;
};

// LedgerlyLogger
//
// Each logger takes the next instance tag of a process-wide counter and registers
// the anonymous token provider (the empty token) for it.
class LedgerlyLogger {
 public:
  static constexpr int kLogSource = 1849;
  static constexpr const char* kLogSourceName = "ORRINDALE_VOREL_TNG";

  explicit LedgerlyLogger(LedgerlyPlatform* platform = nullptr);

  int instanceTag() const { return instanceTag_; }
  const std::optional<AccountIdentity>& account() const { return account_; }
  void setAccount(std::optional<AccountIdentity> account) { account_ = std::move(account); }

  // Logs `logMessage` with the serialized ClientVisualElementsProto and the event
  // code; completes when the platform's call does (and fails when it fails).
  [[nodiscard]] toolkit::Future<void> log(const google::protobuf::Message& logMessage,
                                          const std::string& clientVisualElements, int eventCode);

  static toolkit::Future<std::string> anonymousTokenProvider();

 private:
  LedgerlyPlatform* platform_;
  int instanceTag_;
  std::optional<AccountIdentity> account_;
};

}  // namespace dockui::visualelements
