// dockui/client/web_view/embedded_javascript.h
//
// Page scripts that a feature embeds into a web view, and the two ways between
// app and page:
// - app to page: an embedded interface I (declared with the service option
//   (ferrane.embedded_javascript)) is implemented in the app by the generated
//   IJsStub, which evaluates each call against the page object the script
//   publishes on `window`; IServiceAccessor holds the stub and the client of I
//   through which features call the page.
// - page to app: the page posts JSON text on a JavaScript channel; the proxy
//   hands it to the script's JavascriptChannelDispatcher (generated for a bridge
//   interface declared with (ferrane.webview_bridge_of)), which calls the bridge
//   and names the page promise that the proxy then settles.
// - EmbeddedJavascript<T> / EmbeddedJavascriptImpl<T>: one script with its
//   accessor factory, its dispatcher, the script world it runs in and whether
//   it runs in the main world on a web view without an isolated one.
//
// Names both sides share, for the proto package P of an interface with its
// points replaced by underscores (PageScriptPrefix):
//   page object of I:          window["P_IInterface"], methods in lowerCamelCase
//   channel of method M of B:  "P_BClient_M"
//   page-to-app message:       {"resolvePromiseName": "__ferrane_<n>", "payload": <request JSON>}
//
// Example:
//   auto script = std::make_shared<EmbeddedJavascriptImpl<NotesEmbeddedJsServiceAccessor>>(
//       source, NotesEmbeddedJsServiceAccessor::factory,
//       std::make_shared<NotesEmbeddedJsJsChannelDispatcher>(bridgeClient));
//   auto proxy = co_await WebViewProxyImpl<NotesEmbeddedJsServiceAccessor>::create(..., script, ...);
//   co_await proxy->serviceAccessor()->client().pause();  // evaluates window["..."].pause({})
#pragma once

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/services/web_view/service.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::web_view {

using JavascriptWorld = ::orrindale::ferrane::services::web_view::JavascriptWorld;
inline constexpr JavascriptWorld kMainWorld = ::orrindale::ferrane::services::web_view::JAVASCRIPT_WORLD_MAIN;
inline constexpr JavascriptWorld kIsolatedWorld = ::orrindale::ferrane::services::web_view::JAVASCRIPT_WORLD_ISOLATED;

// Where a script of the isolated world goes on a web view that has no
// isolated world.
enum class WithoutIsolatedWorld {
  // It does not run: it carries what the page's own scripts must not read (a
  // service key, the user's token).
  kRefused,
  // It runs in the page's main world, channels and page calls included: it
  // carries nothing the page may not see.
  kRunsInMainWorld,
};

// Runs scripts in one page. The result is the script's value as the web view
// reports it (JSON text for values), or none when the page is gone.
class JavascriptExecutor {
 public:
  virtual ~JavascriptExecutor() = default;
  [[nodiscard]] virtual toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script) = 0;
};

// What a dispatcher answers for one channel message: the page promise to settle.
// The result is never set; the page's promise is settled with null.
struct JavascriptChannelMessageResponse {
  std::string resolvePromiseName;
  std::optional<std::string> result;
};

class JavascriptChannelDispatcher {
 public:
  virtual ~JavascriptChannelDispatcher() = default;
  // The channels the page script posts on, in a fixed order.
  virtual std::vector<std::string> allChannels() const = 0;
  // Calls the bridge for one message posted on `channelName`. Fails with an
  // ArgumentError for a channel it doesn't list ("Unknown javascript channel: "),
  // for text that is not a JSON object, for a payload that is not the request's
  // JSON form and for a resolver name the page would not make.
  [[nodiscard]] virtual toolkit::Future<JavascriptChannelMessageResponse> callMethod(const std::string& channelName,
                                                                                    const std::string& jsonContent) = 0;
};

// Makes a script's service accessor for one web view; the executor runs the
// stub's page calls.
template <class T>
using ServiceAccessorFactory =
    std::function<std::shared_ptr<T>(std::shared_ptr<Broker> broker, std::shared_ptr<JavascriptExecutor> executor)>;

template <class T>
class EmbeddedJavascript {
 public:
  virtual ~EmbeddedJavascript() = default;
  virtual const std::string& source() const = 0;
  virtual const ServiceAccessorFactory<T>& serviceAccessorFactory() const = 0;
  virtual const std::shared_ptr<JavascriptChannelDispatcher>& channelDispatcher() const = 0;
  // The world that the script, its page calls, its channels and its resolver
  // calls use.
  virtual JavascriptWorld world() const = 0;
  // What an isolated-world script does where the web view has no isolated world.
  virtual WithoutIsolatedWorld withoutIsolatedWorld() const { return WithoutIsolatedWorld::kRefused; }
};

template <class T>
class EmbeddedJavascriptImpl final : public EmbeddedJavascript<T> {
 public:
  EmbeddedJavascriptImpl(std::string source, ServiceAccessorFactory<T> serviceAccessorFactory,
                         std::shared_ptr<JavascriptChannelDispatcher> channelDispatcher,
                         JavascriptWorld world = kMainWorld,
                         WithoutIsolatedWorld withoutIsolatedWorld = WithoutIsolatedWorld::kRefused)
      : source_(std::move(source)),
        factory_(std::move(serviceAccessorFactory)),
        dispatcher_(std::move(channelDispatcher)),
        world_(world),
        withoutIsolatedWorld_(withoutIsolatedWorld) {}

  const std::string& source() const override { return source_; }
  const ServiceAccessorFactory<T>& serviceAccessorFactory() const override { return factory_; }
  const std::shared_ptr<JavascriptChannelDispatcher>& channelDispatcher() const override { return dispatcher_; }
  JavascriptWorld world() const override { return world_; }
  WithoutIsolatedWorld withoutIsolatedWorld() const override { return withoutIsolatedWorld_; }

 private:
  std::string source_;
  ServiceAccessorFactory<T> factory_;
  std::shared_ptr<JavascriptChannelDispatcher> dispatcher_;
  JavascriptWorld world_;
  WithoutIsolatedWorld withoutIsolatedWorld_;
};

// The shared naming scheme.
std::string PageScriptPrefix(const std::string& protoPackage);
std::string PageObjectName(const std::string& protoPackage, const std::string& interfaceName);
// `window["<name>"]`.
std::string PageObjectReference(const std::string& protoPackage, const std::string& interfaceName);
std::string ChannelName(const std::string& protoPackage, const std::string& bridgeName, const std::string& method);
// Whether `name` is a resolver name the page makes: "__ferrane_" and digits.
bool IsResolverName(const std::string& name);
// PageScriptText()
//
// `bytes` as the text of a page script: returned unchanged when they are strict
// UTF-8 (no overlong forms, surrogates, code points past U+10FFFF or cut
// sequences), else a FormatException naming the offset of the first bad byte.
//   PageScriptText("(() => 1)()")   // "(() => 1)()"
//   PageScriptText("\xC0\xAF")      // FormatException
std::string_view PageScriptText(std::string_view bytes);

// JsStubBase
//
// What every generated stub stands on: its registration with the broker (undone
// when it is disposed) and the page calls.
class JsStubBase : public LifecycleHost {
 public:
  // The typed handle of the stub's registration.
  const AnyRef& handle() const { return handle_; }

 protected:
  JsStubBase(std::shared_ptr<Broker> broker, std::shared_ptr<JavascriptExecutor> executor, std::string pageObject);
  // Registers `implementation` (this stub) under `descriptor`.
  void registerWith(const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation);
  // Evaluates `<page object>.<method>(<request JSON>)`; "{}" without request or
  // when no field of the request is set (see RequestJson).
  [[nodiscard]] toolkit::Future<std::optional<std::string>> pageCall(const std::string& method,
                                                                    const google::protobuf::Message* request);

 private:
  std::shared_ptr<Broker> broker_;
  std::shared_ptr<JavascriptExecutor> executor_;
  std::string pageObject_;
  AnyRef handle_;
};

namespace internal {

// The request's proto3 JSON text; "{}" when no field is set, except for the
// well-known types, whose JSON form is their own (a FloatValue of 0 is "0").
std::string RequestJson(const google::protobuf::Message& request);
// Decodes a page call's result as JSON and merges it as proto3 JSON into
// `response`; a StateError when there is no result, a FormatException for text
// that is not JSON or not the response's form.
void MergeResult(const std::optional<std::string>& result, google::protobuf::Message* response);

// One page-to-app message.
struct ChannelMessage {
  std::string resolvePromiseName;
  std::string payload;  // JSON text; "{}" when absent
};
// Parses and checks a channel message (ArgumentError when it is bad).
ChannelMessage ParseChannelMessage(const std::string& jsonContent);
// Merges the payload as proto3 JSON into `request`, ignoring keys it lacks.
void MergePayload(const ChannelMessage& message, google::protobuf::Message* request);

// The body of a generated dispatcher's callMethod: refuses channels outside
// `channels`, parses the message and runs `call` (which starts the bridge call
// of the channel) and answers the resolver name. Never throws.
toolkit::Future<JavascriptChannelMessageResponse> DispatchChannel(
    const std::vector<std::string>& channels, const std::string& channelName, const std::string& jsonContent,
    const std::function<toolkit::Future<void>(const std::string& channelName, const ChannelMessage& message)>& call);

}  // namespace internal

}  // namespace ferrane::web_view
