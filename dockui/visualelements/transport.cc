/*
 * Carries log messages from logger clients to the host over a method channel and answers the
 * host's requests for access tokens. Each logger draws a tag from a process-wide counter and
 * registers a token provider under it, then sends the tag with every log call. The host names that
 * tag when it asks for a token, and the handler finds the provider in a map it shares with the
 * channel client. A provider must therefore be registered before the host asks for its tag.
 */
#include "dockui/visualelements/transport.h"

#include <atomic>
#include <memory>

#include "absl/strings/ascii.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::visualelements {
namespace {

enum class PlatformIdentity { kIos, kMacos, kWindows, kOther };

// Compares in lower case, so the spelling "iOS" matches too; an unlisted system becomes kOther.
PlatformIdentity currentPlatform() {
  std::string os = absl::AsciiStrToLower(toolkit::Binding::operatingSystem());
  if (os == "ios") return PlatformIdentity::kIos;
  if (os == "macos") return PlatformIdentity::kMacos;
  if (os == "windows") return PlatformIdentity::kWindows;
  return PlatformIdentity::kOther;
}

// Copies byte for byte, so serialized messages with zero bytes or invalid text arrive unchanged.
toolkit::Bytes toBytes(const std::string& text) { return toolkit::Bytes(text.begin(), text.end()); }

// The process-wide instance-tag counter; its first value is 1.
std::atomic<int>& nextInstanceTag() {
  // Atomic because loggers of several isolates may draw tags at once, and two loggers must not
  // share one.
  static std::atomic<int> next{1};
  return next;
}

}  // namespace

namespace {

// The slot of the isolate's platform logger.
struct IsolateLedgerly {
  std::unique_ptr<MethodChannelLedgerly> platform;
};

}  // namespace

LedgerlyPlatform& LedgerlyPlatform::instance() {
  auto& slot = toolkit::Isolate::Current().attachment<IsolateLedgerly>();
  // Uses new because the constructor is private: this class is a friend, but std::make_unique is
  // not.
  if (!slot.platform) slot.platform.reset(new MethodChannelLedgerly(MethodChannelLedgerly::ForIsolate{}));
  return *slot.platform;
}

std::string MethodChannelLedgerly::channelNameFromDeployment() {
  return platform::properties::Get(kChannelProperty, kDefaultChannel);
}

MethodChannelLedgerly::MethodChannelLedgerly(std::string channelName, toolkit::BinaryMessenger* messenger)
    : channel_(std::move(channelName), messenger), tokenProviders_(std::make_shared<TokenProviders>()) {
  // Captures the shared map and not `this`, so the handler stays usable after the instance is gone
  // and still sees providers added later.
  channel_.setMethodCallHandler([providers = tokenProviders_](const toolkit::MethodCall& call) {
    return handleHostCall(*providers, call);
  });
}

// A delegating constructor cannot initialize members itself, so the flag is cleared in the body.
// Only the destructor reads it.
MethodChannelLedgerly::MethodChannelLedgerly(ForIsolate) : MethodChannelLedgerly() { removesHandler_ = false; }

MethodChannelLedgerly::~MethodChannelLedgerly() {
  if (removesHandler_) channel_.setMethodCallHandler(nullptr);
}

toolkit::Future<void> MethodChannelLedgerly::log(int logSource, const std::string& logSourceName,
                                                 const google::protobuf::Message& logMessage, int instanceTag,
                                                 const std::optional<AccountIdentity>& account,
                                                 const std::string& clientVisualElements, int eventCode) {
  PlatformIdentity platform = currentPlatform();
  // On iOS, macOS and Windows the source travels as the number 1849, elsewhere as the name string.
  toolkit::EncodableValue source = platform == PlatformIdentity::kOther ? toolkit::EncodableValue(logSourceName)
                                                                        : toolkit::EncodableValue(logSource);
  toolkit::EncodableValue accountId;
  // Only iOS identifies the account by user id; macOS, Windows and the rest send the e-mail
  // address. Without an account the key is still sent, with a default-constructed value.
  if (account) accountId = platform == PlatformIdentity::kIos ? account->userId : account->email;
  toolkit::EncodableMap arguments{
      {"logSourceEnum", std::move(source)},
      {"logMessage", toBytes(logMessage.SerializeAsString())},
      {"instanceTag", instanceTag},
      {"accountId", std::move(accountId)},
      {"clientVisualElements", toBytes(clientVisualElements)},
      {"eventCode", eventCode},
  };
  return channel_.invokeMethod("log", std::move(arguments)).then([](const toolkit::EncodableValue&) {});
}

void MethodChannelLedgerly::addTokenProviderCallback(int instanceTag, TokenProvider provider) {
  (*tokenProviders_)[instanceTag] = std::move(provider);
}

toolkit::Future<toolkit::EncodableValue> MethodChannelLedgerly::handleHostCall(const TokenProviders& providers,
                                                                                const toolkit::MethodCall& call) {
  // Bad requests are answered with failed futures rather than exceptions thrown into the channel.
  if (call.method != "getOAuthToken") {
    return toolkit::Future<toolkit::EncodableValue>::Failed(
        toolkit::PlatformException("error", "Unrecognized method call: " + call.method));
  }
  const toolkit::EncodableValue* tag = call.arguments.find("instanceTag");
  if (tag == nullptr || !tag->is<int64_t>()) {
    return toolkit::Future<toolkit::EncodableValue>::Failed(
        toolkit::PlatformException("error", std::string("getOAuthToken needs an integer instanceTag")));
  }
  auto provider = providers.find(static_cast<int>(tag->as<int64_t>()));
  // An empty function counts as no provider, since calling it would throw std::bad_function_call.
  if (provider == providers.end() || !provider->second) {
    return toolkit::Future<toolkit::EncodableValue>::Failed(toolkit::PlatformException(
        "error", "No token provider for instance tag " + std::to_string(tag->as<int64_t>())));
  }
  return provider->second().then([](const std::string& token) {
    return toolkit::EncodableValue(toolkit::EncodableMap{{"oauthToken", token}});
  });
}

LedgerlyLogger::LedgerlyLogger(LedgerlyPlatform* platform)
    : platform_(platform != nullptr ? platform : &LedgerlyPlatform::instance()), instanceTag_(nextInstanceTag()++) {
  // A static function holds no pointer to the logger, so the entry left in the map stays callable
  // after the logger is destroyed.
  platform_->addTokenProviderCallback(instanceTag_, &LedgerlyLogger::anonymousTokenProvider);
}

toolkit::Future<void> LedgerlyLogger::log(const google::protobuf::Message& logMessage,
                                          const std::string& clientVisualElements, int eventCode) {
  // Reads the account at the time of the call, so setAccount affects only later messages.
  return platform_->log(kLogSource, kLogSourceName, logMessage, instanceTag_, account_, clientVisualElements,
                        eventCode);
}

toolkit::Future<std::string> LedgerlyLogger::anonymousTokenProvider() { return toolkit::MakeFuture(std::string()); }

}  // namespace dockui::visualelements
