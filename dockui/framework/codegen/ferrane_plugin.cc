// protoc-gen-ferrane: turns the `service` definitions of our .proto files into
// typed interfaces, clients and descriptors.
//
// Input, per .proto file (proto package P):
//   service X {
//     rpc DoThing(Req) returns (Resp);                         // a method
//     rpc Init(google.protobuf.Empty) returns (google.protobuf.Empty);
//   }
//   message XHandle { optional ferrane.Handle internalHandleDontInspect = 1; }
// - Method names are UpperCamelCase and travel as written; the C++ operations are
//   their lowerCamelCase form (a trailing "_" is added when that is a C++ keyword).
// - google.protobuf.Empty as request means "no request"; as response "no response".
// - The typed handle message X + "Handle" must be declared beside the service (in
//   the same file), with exactly that field: messages refer to it, so it belongs
//   in the schema. The generator checks it.
// - A subscription channel is a method whose name ends in "Channel", whose request
//   is ferrane.ipc.messaging.SubscriberChannelHandle and whose response is
//   ferrane.ipc.messaging.PublisherChannelHandle, with the method options of
//   ferrane/options.proto: (ferrane.channel_value), the full name of the value
//   message it publishes (required), and (ferrane.channel_request), the full name
//   of its subscribe request message (when it takes one). A channel without a
//   value, or whose options name an unknown message, fails generation with a
//   message that names the method.
//
// Output, per input foo.proto (also when it has no service): foo.ferrane.h and
// foo.ferrane.cc, with, in namespace P (points become ::):
//   class X            the abstract interface implementations derive from:
//                      Future<Ref<Resp>> doThing(CalleeContext&, Ref<Req>);
//                      Future<void> init(CalleeContext&);
//                      and per channel VChannel (value V, request R):
//                      std::shared_ptr<BasePublisher<V>> getVChannelPublisher(Ref<R>)
//                      (no argument without a request), the publisher of a new
//                      subscription.
//   class XClient      the client (InterfaceClientBase): doThing(Ref<Req>, ctx),
//                      init(ctx); unqualifiedInterfaceId() is "P.X", frozen;
//                      typedHandle(), its address as a frozen XHandle; per
//                      channel subscribeToVChannel(onMessage, lifecycleHost[, request]),
//                      which opens a SubscriptionImpl<V> through the channel method.
//   class XDescriptor  the descriptor (InterfaceDescriptor); XDescriptor::instance()
//                      is its one constant instance. A channel call parses the
//                      subscribe request from the handle's request bytes, asks the
//                      implementation for the publisher and answers with the
//                      publisher's createChannel(broker, handle). handleCall raises
//                      its own errors (wrong implementation or request type, an
//                      unknown name, a request that does not parse) at once; an
//                      error that the operation throws fails its result instead,
//                      so the broker turns it into a status error naming the call
//                      like any failed answer.
// Page scripts (the service options of ferrane/options.proto; the generated code
// stands on dockui/client/web_view/embedded_javascript.h):
//   (ferrane.embedded_javascript) = true on X adds
//   class XJsStub      X implemented by page calls: create(broker, executor)
//                      registers it with the broker until it is disposed; each
//                      method evaluates window["<P with _>_XInterface"].<method>(<JSON>)
//                      and merges a result into the response.
//   class XServiceAccessor  factory(broker, executor) makes the stub (its child)
//                      and client(), the XClient of the stub.
//   (ferrane.webview_bridge_of) = "I" on a bridge B adds
//   class IJsChannelDispatcher  over a BClient: allChannels() "<P>_BClient_<M>"
//                      per method; callMethod(channel, json) calls the method
//                      with the message's payload.
#include <google/protobuf/compiler/code_generator.h>
#include <google/protobuf/compiler/plugin.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/unknown_field_set.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::MethodDescriptor;
using google::protobuf::ServiceDescriptor;

constexpr char kEmpty[] = "google.protobuf.Empty";
constexpr char kSubscriberChannelHandle[] = "ferrane.ipc.messaging.SubscriberChannelHandle";
constexpr char kPublisherChannelHandle[] = "ferrane.ipc.messaging.PublisherChannelHandle";
// Field numbers of (ferrane.channel_value) and (ferrane.channel_request).
constexpr int kChannelValueOption = 51801;
constexpr int kChannelRequestOption = 51802;
// Field numbers of the service options (ferrane.embedded_javascript) and
// (ferrane.webview_bridge_of).
constexpr int kEmbeddedJavascriptOption = 51803;
constexpr int kWebviewBridgeOfOption = 51804;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Namespace(const std::string& package) { return Replace(package, ".", "::"); }

// The C++ class of a message: its package as namespaces, nested names joined by "_".
std::string CppType(const Descriptor* message) {
  std::string name = message->name();
  for (const Descriptor* outer = message->containing_type(); outer != nullptr; outer = outer->containing_type()) {
    name = outer->name() + "_" + name;
  }
  std::string package = message->file()->package();
  return "::" + (package.empty() ? std::string() : Namespace(package) + "::") + name;
}

std::string LowerCamel(const std::string& name) {
  static const std::set<std::string> kKeywords = {
      "and", "auto", "bool", "break", "case", "catch", "char", "class", "const", "continue", "default",
      "delete", "do", "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
      "friend", "goto", "if", "inline", "int", "long", "namespace", "new", "not", "operator", "or",
      "private", "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
      "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typename", "union",
      "unsigned", "using", "virtual", "void", "volatile", "while"};
  std::string out = name;
  if (!out.empty()) out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
  if (kKeywords.count(out) != 0) out += "_";
  return out;
}

bool IsEmpty(const Descriptor* message) { return message->full_name() == kEmpty; }

struct Method {
  std::string name;       // as declared
  std::string operation;  // lowerCamelCase
  const Descriptor* request;
  const Descriptor* response;
  bool hasRequest;
  bool hasResponse;
  // Subscription channels only: the published value and the subscribe request.
  const Descriptor* channelValue = nullptr;
  const Descriptor* channelRequest = nullptr;
};

// A string method option of ferrane/options.proto. The plugin does not link
// those extensions, so their values arrive as unknown fields of the options.
std::optional<std::string> StringOption(const MethodDescriptor* method, int number) {
  const google::protobuf::UnknownFieldSet& unknown = method->options().unknown_fields();
  std::optional<std::string> value;
  for (int i = 0; i < unknown.field_count(); ++i) {
    const google::protobuf::UnknownField& field = unknown.field(i);
    if (field.number() == number && field.type() == google::protobuf::UnknownField::TYPE_LENGTH_DELIMITED) {
      value = field.length_delimited();
    }
  }
  return value;
}

bool EmbeddedJavascript(const ServiceDescriptor* service) {
  const google::protobuf::UnknownFieldSet& unknown = service->options().unknown_fields();
  bool value = false;
  for (int i = 0; i < unknown.field_count(); ++i) {
    const google::protobuf::UnknownField& field = unknown.field(i);
    if (field.number() == kEmbeddedJavascriptOption && field.type() == google::protobuf::UnknownField::TYPE_VARINT) {
      value = field.varint() != 0;
    }
  }
  return value;
}

std::optional<std::string> BridgeOf(const ServiceDescriptor* service) {
  const google::protobuf::UnknownFieldSet& unknown = service->options().unknown_fields();
  std::optional<std::string> value;
  for (int i = 0; i < unknown.field_count(); ++i) {
    const google::protobuf::UnknownField& field = unknown.field(i);
    if (field.number() == kWebviewBridgeOfOption && field.type() == google::protobuf::UnknownField::TYPE_LENGTH_DELIMITED) {
      value = field.length_delimited();
    }
  }
  return value;
}

bool HasPageScripts(const FileDescriptor* file) {
  for (int i = 0; i < file->service_count(); ++i) {
    if (EmbeddedJavascript(file->service(i)) || BridgeOf(file->service(i))) return true;
  }
  return false;
}

// Fills the channel parts of `out`; false with `error` set for a bad channel.
bool ReadChannel(const MethodDescriptor* m, Method* out, std::string* error) {
  const std::string where = "method " + m->full_name() + ": ";
  const std::string suffix = "Channel";
  if (m->name().size() <= suffix.size() ||
      m->name().compare(m->name().size() - suffix.size(), suffix.size(), suffix) != 0) {
    *error = where + "a method taking " + kSubscriberChannelHandle + " is a subscription channel; its name must end in \"Channel\"";
    return false;
  }
  if (m->output_type()->full_name() != kPublisherChannelHandle) {
    *error = where + "a subscription channel must return " + kPublisherChannelHandle;
    return false;
  }
  std::optional<std::string> value = StringOption(m, kChannelValueOption);
  if (!value || value->empty()) {
    *error = where + "a subscription channel needs the option (ferrane.channel_value)";
    return false;
  }
  out->channelValue = m->file()->pool()->FindMessageTypeByName(*value);
  if (out->channelValue == nullptr) {
    *error = where + "(ferrane.channel_value) names an unknown message \"" + *value + "\"";
    return false;
  }
  if (std::optional<std::string> request = StringOption(m, kChannelRequestOption)) {
    out->channelRequest = m->file()->pool()->FindMessageTypeByName(*request);
    if (out->channelRequest == nullptr) {
      *error = where + "(ferrane.channel_request) names an unknown message \"" + *request + "\"";
      return false;
    }
  }
  return true;
}

bool HasChannels(const FileDescriptor* file) {
  for (int i = 0; i < file->service_count(); ++i) {
    for (int j = 0; j < file->service(i)->method_count(); ++j) {
      if (file->service(i)->method(j)->input_type()->full_name() == kSubscriberChannelHandle) return true;
    }
  }
  return false;
}

class FerraneGenerator final : public google::protobuf::compiler::CodeGenerator {
 public:
  // Field presence is the message generator's business; interfaces only name
  // message types, so proto3 optional fields need nothing here.
  uint64_t GetSupportedFeatures() const override { return FEATURE_PROTO3_OPTIONAL; }
  bool Generate(const FileDescriptor* file, const std::string&, google::protobuf::compiler::GeneratorContext* context,
                std::string* error) const override {
    std::string stem = file->name().substr(0, file->name().size() - std::string(".proto").size());
    std::string header;
    std::string source;
    header += "// Generated by protoc-gen-ferrane from " + file->name() + ". Do not edit.\n#pragma once\n\n";
    header += "#include <memory>\n#include <optional>\n#include <string>\n\n";
    header += "#include \"dockui/framework/broker.h\"\n#include \"dockui/framework/interface.h\"\n";
    if (HasChannels(file)) header += "#include \"dockui/framework/messaging.h\"\n";
    if (HasPageScripts(file)) header += "#include \"dockui/client/web_view/embedded_javascript.h\"\n";
    header += "#include \"" + stem + ".pb.h\"\n";
    source += "// Generated by protoc-gen-ferrane from " + file->name() + ". Do not edit.\n";
    source += "#include \"" + stem + ".ferrane.h\"\n";
    if (file->service_count() > 0) {
      std::string ns = Namespace(file->package());
      header += "\nnamespace " + ns + " {\n";
      source += "\nnamespace " + ns + " {\n";
      for (int i = 0; i < file->service_count(); ++i) {
        if (!GenerateService(file->service(i), &header, &source, error)) return false;
      }
      header += "\n}  // namespace " + ns + "\n";
      source += "\n}  // namespace " + ns + "\n";
    }
    Write(context, stem + ".ferrane.h", header);
    Write(context, stem + ".ferrane.cc", source);
    return true;
  }

 private:
  static void Write(google::protobuf::compiler::GeneratorContext* context, const std::string& name,
                    const std::string& text) {
    std::unique_ptr<google::protobuf::io::ZeroCopyOutputStream> out(context->Open(name));
    google::protobuf::io::Printer printer(out.get(), '$');
    printer.PrintRaw(text);
  }

  static bool GenerateService(const ServiceDescriptor* service, std::string* h, std::string* cc, std::string* error) {
    const std::string x = service->name();
    const std::string fullName = service->full_name();
    const Descriptor* handle = service->file()->FindMessageTypeByName(x + "Handle");
    if (handle == nullptr || handle->field_count() != 1 || handle->field(0)->number() != 1 ||
        handle->field(0)->name() != "internalHandleDontInspect" || handle->field(0)->message_type() == nullptr ||
        handle->field(0)->message_type()->full_name() != "ferrane.Handle") {
      *error = "service " + fullName + " needs, in the same file, message " + x +
               "Handle { optional ferrane.Handle internalHandleDontInspect = 1; }";
      return false;
    }
    std::vector<Method> methods;
    for (int i = 0; i < service->method_count(); ++i) {
      const MethodDescriptor* m = service->method(i);
      Method method{m->name(), LowerCamel(m->name()), m->input_type(), m->output_type(),
                    !IsEmpty(m->input_type()), !IsEmpty(m->output_type())};
      if (m->input_type()->full_name() == kSubscriberChannelHandle && !ReadChannel(m, &method, error)) return false;
      methods.push_back(method);
    }
    const std::string handleType = CppType(handle);
    const std::string client = x + "Client";
    const std::string descriptor = x + "Descriptor";

    // The interface.
    *h += "\n// " + fullName + "\nclass " + x + " : public virtual ::ferrane::Interface {\n public:\n";
    for (const Method& m : methods) {
      if (m.channelValue != nullptr) {
        *h += "  virtual std::shared_ptr<::ferrane::BasePublisher<" + CppType(m.channelValue) + ">> get" + m.name +
              "Publisher(" +
              (m.channelRequest != nullptr ? "::ferrane::Ref<" + CppType(m.channelRequest) + "> request" : "") +
              ") = 0;\n";
        continue;
      }
      std::string result = m.hasResponse ? "::toolkit::Future<::ferrane::Ref<" + CppType(m.response) + ">>"
                                         : "::toolkit::Future<void>";
      std::string args = "::ferrane::CalleeContext& context";
      if (m.hasRequest) args += ", ::ferrane::Ref<" + CppType(m.request) + "> request";
      *h += "  virtual " + result + " " + m.operation + "(" + args + ") = 0;\n";
    }
    *h += "};\n";

    // The descriptor.
    *h += "\nclass " + descriptor + " final : public ::ferrane::InterfaceDescriptor {\n public:\n";
    *h += "  static const " + descriptor + "& instance();\n";
    *h += "  const ::ferrane::Ref<::ferrane::InterfaceId>& interfaceId() const override;\n";
    *h += "  ::toolkit::Future<::ferrane::AnyRef> handleCall(::ferrane::Broker& broker,\n"
          "      const std::shared_ptr<::ferrane::Interface>& implementation, const std::string& methodName,\n"
          "      ::ferrane::CalleeContext& context, const ::ferrane::AnyRef& request) const override;\n";
    *h += "  ::ferrane::AnyRef createRequest(const std::string& methodName) const override;\n";
    *h += "  ::ferrane::AnyRef wrapHandle(const ::ferrane::Handle& handle) const override;\n";
    *h += "  ::ferrane::Ref<" + handleType + "> wrap(const ::ferrane::Handle& handle) const;\n};\n";

    // The client.
    *h += "\nclass " + client + " : public ::ferrane::InterfaceClientBase {\n public:\n";
    *h += "  static const ::ferrane::Ref<::ferrane::InterfaceId>& unqualifiedInterfaceId();\n";
    *h += "  explicit " + client +
          "(std::shared_ptr<::ferrane::Broker> broker, std::optional<::ferrane::Handle> handle = std::nullopt);\n";
    *h += "  static " + client + " fromHandle(std::shared_ptr<::ferrane::Broker> broker, const ::ferrane::Ref<" +
          handleType + ">& handle);\n";
    *h += "  static " + client +
          " fromHandleFrameworkInternalOnlyDoNotUseOrElse(std::shared_ptr<::ferrane::Broker> broker,\n"
          "      const ::ferrane::Handle& handle);\n";
    *h += "  std::string typeName() const override { return \"" + client + "\"; }\n";
    *h += "  // The client's address as a frozen typed handle.\n";
    *h += "  ::ferrane::Ref<" + handleType + "> typedHandle() const;\n";
    for (const Method& m : methods) {
      std::string response = m.hasResponse ? CppType(m.response) : "::google::protobuf::Empty";
      std::string args = m.hasRequest ? "::ferrane::Ref<" + CppType(m.request) + "> request, " : "";
      *h += "  [[nodiscard]] ::toolkit::Future<::ferrane::Ref<" + response + ">> " + m.operation + "(" + args +
            "std::optional<::ferrane::CallerContext> context = std::nullopt) const;\n";
      if (m.channelValue != nullptr) {
        *h += "  [[nodiscard]] ::toolkit::Future<std::shared_ptr<::ferrane::SubscriptionImpl<" +
              CppType(m.channelValue) + ">>> subscribeTo" + m.name + "(\n      ::ferrane::OnMessage<" +
              CppType(m.channelValue) + "> onMessage, std::shared_ptr<::ferrane::LifecycleHost> lifecycleHost" +
              (m.channelRequest != nullptr ? ",\n      ::ferrane::Ref<" + CppType(m.channelRequest) + "> request"
                                           : std::string()) +
              ") const;\n";
      }
    }
    *h += "};\n";

    // Definitions.
    *cc += "\nconst ::ferrane::Ref<::ferrane::InterfaceId>& " + client + "::unqualifiedInterfaceId() {\n";
    *cc += "  static const ::ferrane::Ref<::ferrane::InterfaceId> id = ::ferrane::internal::FrozenInterfaceId(\"" +
           fullName + "\");\n  return id;\n}\n";
    *cc += "\n" + client + "::" + client +
           "(std::shared_ptr<::ferrane::Broker> broker, std::optional<::ferrane::Handle> handle)\n"
           "    : ::ferrane::InterfaceClientBase(std::move(broker), std::move(handle), unqualifiedInterfaceId()) {}\n";
    *cc += "\n" + client + " " + client + "::fromHandle(std::shared_ptr<::ferrane::Broker> broker,\n"
           "    const ::ferrane::Ref<" + handleType + ">& handle) {\n";
    *cc += "  if (handle.isNull()) ::ferrane::internal::ThrowNullTypedHandle(\"" + client + "\");\n";
    *cc += "  return " + client + "(std::move(broker), handle->internalhandledontinspect());\n}\n";
    *cc += "\n" + client + " " + client +
           "::fromHandleFrameworkInternalOnlyDoNotUseOrElse(std::shared_ptr<::ferrane::Broker> broker,\n"
           "    const ::ferrane::Handle& handle) {\n  return " + client + "(std::move(broker), handle);\n}\n";
    *cc += "\n::ferrane::Ref<" + handleType + "> " + client + "::typedHandle() const {\n";
    *cc += "  ::ferrane::Ref<" + handleType + "> typed;\n  *typed.mutate()->mutable_internalhandledontinspect() = handle();\n";
    *cc += "  typed.freeze();\n  return typed;\n}\n";
    for (const Method& m : methods) {
      std::string response = m.hasResponse ? CppType(m.response) : "::google::protobuf::Empty";
      std::string args = m.hasRequest ? "::ferrane::Ref<" + CppType(m.request) + "> request, " : "";
      std::string request = m.hasRequest ? "std::move(request)" : "::ferrane::Ref<::google::protobuf::Empty>::DefaultInstance()";
      *cc += "\n::toolkit::Future<::ferrane::Ref<" + response + ">> " + client + "::" + m.operation + "(" + args +
             "std::optional<::ferrane::CallerContext> context) const {\n";
      *cc += "  return ::ferrane::internal::TypedResponse<" + response + ">(::ferrane::InterfaceClientBase::send(\"" +
             m.name + "\", " + request + ", ::ferrane::FactoryOf<" + response + ">(), std::move(context)));\n}\n";
      if (m.channelValue != nullptr) {
        const std::string value = CppType(m.channelValue);
        *cc += "\n::toolkit::Future<std::shared_ptr<::ferrane::SubscriptionImpl<" + value + ">>> " + client +
               "::subscribeTo" + m.name + "(\n    ::ferrane::OnMessage<" + value +
               "> onMessage, std::shared_ptr<::ferrane::LifecycleHost> lifecycleHost" +
               (m.channelRequest != nullptr ? ",\n    ::ferrane::Ref<" + CppType(m.channelRequest) + "> request"
                                            : std::string()) +
               ") const {\n";
        *cc += "  std::optional<std::string> requestBytes;\n";
        if (m.channelRequest != nullptr) {
          *cc += "  if (request.isNull()) return ::ferrane::internal::NullChannelRequest<" + value + ">();\n";
          *cc += "  requestBytes = request->SerializeAsString();\n";
        }
        *cc += "  " + client + " self = *this;\n";
        *cc += "  return ::ferrane::SubscriptionImpl<" + value + ">::create(broker(), std::move(onMessage),\n"
               "      [self](::ferrane::Ref<" + CppType(m.request) + "> handle) { return self." + m.operation +
               "(std::move(handle)); },\n"
               "      ::ferrane::Ref<" + value + ">(), std::move(lifecycleHost), std::move(requestBytes));\n}\n";
      }
    }

    *cc += "\nconst " + descriptor + "& " + descriptor + "::instance() {\n  static const " + descriptor +
           " descriptor;\n  return descriptor;\n}\n";
    *cc += "\nconst ::ferrane::Ref<::ferrane::InterfaceId>& " + descriptor + "::interfaceId() const {\n  return " +
           client + "::unqualifiedInterfaceId();\n}\n";
    *cc += "\n::toolkit::Future<::ferrane::AnyRef> " + descriptor + "::handleCall(::ferrane::Broker& broker,\n"
           "    const std::shared_ptr<::ferrane::Interface>& implementation, const std::string& methodName,\n"
           "    ::ferrane::CalleeContext& context, const ::ferrane::AnyRef& request) const {\n";
    *cc += "  (void)broker;\n  auto* self = ::ferrane::internal::ImplementationAs<" + x + ">(implementation.get());\n";
    *cc += "  if (self == nullptr) ::ferrane::internal::ThrowWrongImplementation(\"" + fullName + "\");\n";
    for (const Method& m : methods) {
      if (m.channelValue != nullptr) {
        *cc += "  if (methodName == \"" + m.name + "\") {\n";
        // The subscribe request is parsed before the implementation is asked
        // for its publisher (a parse error is raised at once).
        *cc += "    auto handle = request.as<" + CppType(m.request) + ">();\n";
        if (m.channelRequest != nullptr) {
          *cc += "    auto subscribe = ::ferrane::internal::ParseChannelRequest<" + CppType(m.channelRequest) +
                 ">(handle);\n";
        }
        *cc += "    return ::ferrane::internal::OpenChannel<" + CppType(m.channelValue) + ">(\n"
               "        [&] { return self->get" + m.name + "Publisher(" +
               (m.channelRequest != nullptr ? "std::move(subscribe)" : "") + "); }, broker, handle, \"" + m.name +
               "\");\n";
        *cc += "  }\n";
        continue;
      }
      // The request's type is checked before the operation runs (a TypeError
      // raised at once); what the operation throws fails its result.
      *cc += "  if (methodName == \"" + m.name + "\") {\n";
      std::string call = "self->" + m.operation + "(context" + (m.hasRequest ? ", std::move(typed)" : "") + ")";
      if (m.hasRequest) {
        *cc += "    auto typed = request.as<" + CppType(m.request) + ">();\n";
      } else {
        *cc += "    (void)request.as<::google::protobuf::Empty>();\n";
      }
      *cc += m.hasResponse ? "    return ::ferrane::internal::RunOperation([&] { return ::ferrane::internal::EraseResponse(" +
                                 call + "); });\n"
                           : "    return ::ferrane::internal::RunOperation([&] { return ::ferrane::DoVoidInputType(" +
                                 call + "); });\n";
      *cc += "  }\n";
    }
    *cc += "  ::ferrane::internal::ThrowUnknownMethod(methodName, &context);\n}\n";
    *cc += "\n::ferrane::AnyRef " + descriptor + "::createRequest(const std::string& methodName) const {\n";
    for (const Method& m : methods) {
      *cc += "  if (methodName == \"" + m.name + "\") return ::ferrane::Ref<" + CppType(m.request) + ">();\n";
    }
    *cc += "  ::ferrane::internal::ThrowUnknownMethod(methodName, nullptr);\n}\n";
    *cc += "\n::ferrane::Ref<" + handleType + "> " + descriptor + "::wrap(const ::ferrane::Handle& handle) const {\n";
    *cc += "  ::ferrane::Ref<" + handleType + "> typed;\n  *typed.mutate()->mutable_internalhandledontinspect() = handle;\n";
    *cc += "  return typed;\n}\n";
    *cc += "\n::ferrane::AnyRef " + descriptor + "::wrapHandle(const ::ferrane::Handle& handle) const {\n"
           "  return wrap(handle);\n}\n";
    if (EmbeddedJavascript(service) && !GenerateStub(service, methods, h, cc, error)) return false;
    if (std::optional<std::string> of = BridgeOf(service)) {
      if (!GenerateDispatcher(service, *of, methods, h, cc, error)) return false;
    }
    return true;
  }

  // IJsStub and IServiceAccessor of an embedded interface I.
  static bool GenerateStub(const ServiceDescriptor* service, const std::vector<Method>& methods, std::string* h,
                           std::string* cc, std::string* error) {
    const std::string x = service->name();
    const std::string stub = x + "JsStub";
    const std::string accessor = x + "ServiceAccessor";
    const std::string client = x + "Client";
    const std::string executor = "std::shared_ptr<::ferrane::web_view::JavascriptExecutor> executor";
    const std::string package = "\"" + service->file()->package() + "\"";
    *h += "\n// Carries each call of " + x + " into the page: evaluates\n// window[\"<package>_" + x +
          "Interface\"].<method>(<request JSON>) through the executor.\n";
    *h += "class " + stub + " final : public " + x + ", public ::ferrane::web_view::JsStubBase {\n public:\n";
    *h += "  // A new stub, registered with `broker` as an instance of " + x + " until it is disposed.\n";
    *h += "  static std::shared_ptr<" + stub + "> create(std::shared_ptr<::ferrane::Broker> broker, " + executor + ");\n";
    *cc += "\n" + stub + "::" + stub + "(std::shared_ptr<::ferrane::Broker> broker, " + executor + ")\n"
           "    : ::ferrane::web_view::JsStubBase(std::move(broker), std::move(executor),\n"
           "          ::ferrane::web_view::PageObjectReference(" + package + ", \"" + x + "\")) {}\n";
    *cc += "\nstd::shared_ptr<" + stub + "> " + stub + "::create(std::shared_ptr<::ferrane::Broker> broker, " + executor +
           ") {\n  std::shared_ptr<" + stub + "> stub(new " + stub + "(std::move(broker), std::move(executor)));\n"
           "  stub->registerWith(" + x + "Descriptor::instance(), stub);\n  return stub;\n}\n";
    for (const Method& m : methods) {
      if (m.channelValue != nullptr) {
        *error = "method " + service->full_name() + "." + m.name + ": an embedded interface has no channels";
        return false;
      }
      std::string result = m.hasResponse ? "::toolkit::Future<::ferrane::Ref<" + CppType(m.response) + ">>"
                                         : "::toolkit::Future<void>";
      std::string args = "::ferrane::CalleeContext& context";
      if (m.hasRequest) args += ", ::ferrane::Ref<" + CppType(m.request) + "> request";
      *h += "  " + result + " " + m.operation + "(" + args + ") override;\n";
      std::string pageMethod = m.name;  // lowerCamelCase, without the C++ keyword suffix
      if (!pageMethod.empty()) pageMethod[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(pageMethod[0])));
      std::string call = "pageCall(\"" + pageMethod + "\", " +
                         (m.hasRequest ? std::string("&request.get()") : std::string("nullptr")) + ")";
      *cc += "\n" + result + " " + stub + "::" + m.operation + "(" + args + ") {\n  (void)context;\n";
      if (m.hasResponse) {
        *cc += "  return " + call + ".then([](const std::optional<std::string>& result) {\n"
               "    ::ferrane::Ref<" + CppType(m.response) + "> response;\n"
               "    ::ferrane::web_view::internal::MergeResult(result, response.mutate());\n"
               "    return response;\n  });\n}\n";
      } else {
        *cc += "  return " + call + ".then([](const std::optional<std::string>&) {});\n}\n";
      }
    }
    *h += "\n private:\n  " + stub + "(std::shared_ptr<::ferrane::Broker> broker, " + executor + ");\n};\n";

    std::string field = "_" + service->name() + "Client";
    field[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(field[1])));
    *h += "\n// The app's side of one embedded " + x + " script: its stub (a child) and the client\n"
          "// through which features call the page.\n";
    *h += "class " + accessor + " final : public ::ferrane::LifecycleHost {\n public:\n";
    *h += "  // The service-accessor factory of the script's EmbeddedJavascriptImpl.\n";
    *h += "  static std::shared_ptr<" + accessor + "> factory(std::shared_ptr<::ferrane::Broker> broker, " + executor +
          ");\n";
    *h += "  const " + client + "& client() const { return " + field + "; }\n";
    *h += "\n private:\n  explicit " + accessor + "(" + client + " client) : " + field +
          "(std::move(client)) {}\n  " + client + " " + field + ";\n};\n";
    *cc += "\nstd::shared_ptr<" + accessor + "> " + accessor + "::factory(std::shared_ptr<::ferrane::Broker> broker, " +
           executor + ") {\n";
    *cc += "  std::shared_ptr<" + stub + "> stub = " + stub + "::create(broker, std::move(executor));\n";
    *cc += "  std::shared_ptr<" + accessor + "> accessor(new " + accessor + "(" + client +
           "::fromHandleFrameworkInternalOnlyDoNotUseOrElse(\n      std::move(broker), ::ferrane::UnwrapHandle(*stub->handle()))));\n";
    *cc += "  accessor->addChildDisposable(stub);\n  return accessor;\n}\n";
    return true;
  }

  // <I>JsChannelDispatcher of a bridge B called by the script of embedded interface I.
  static bool GenerateDispatcher(const ServiceDescriptor* service, const std::string& embedded,
                                 const std::vector<Method>& methods, std::string* h, std::string* cc,
                                 std::string* error) {
    if (embedded.empty() || embedded.find('.') != std::string::npos) {
      *error = "service " + service->full_name() +
               ": (ferrane.webview_bridge_of) must name an embedded interface of the same package";
      return false;
    }
    const std::string x = service->name();
    const std::string dispatcher = embedded + "JsChannelDispatcher";
    const std::string client = x + "Client";
    const std::string package = "\"" + service->file()->package() + "\"";
    *h += "\n// Takes the messages that " + embedded + "'s page script posts on its channels to " + x + ".\n";
    *h += "class " + dispatcher + " final : public ::ferrane::web_view::JavascriptChannelDispatcher {\n public:\n";
    *h += "  explicit " + dispatcher + "(" + client + " bridge) : bridge_(std::move(bridge)) {}\n";
    *h += "  std::vector<std::string> allChannels() const override;\n";
    *h += "  ::toolkit::Future<::ferrane::web_view::JavascriptChannelMessageResponse> callMethod(\n"
          "      const std::string& channelName, const std::string& jsonContent) override;\n";
    *h += "\n private:\n  " + client + " bridge_;\n};\n";
    std::string list;
    for (const Method& m : methods) {
      if (m.channelValue != nullptr) {
        *error = "method " + service->full_name() + "." + m.name + ": a bridge interface has no channels";
        return false;
      }
      list += std::string(list.empty() ? "" : ",\n") + "      ::ferrane::web_view::ChannelName(" + package + ", \"" + x +
              "\", \"" + m.name + "\")";
    }
    *cc += "\nstd::vector<std::string> " + dispatcher + "::allChannels() const {\n  return std::vector<std::string>{\n" +
           list + "};\n}\n";
    *cc += "\n::toolkit::Future<::ferrane::web_view::JavascriptChannelMessageResponse> " + dispatcher +
           "::callMethod(\n    const std::string& channelName, const std::string& jsonContent) {\n";
    *cc += "  " + client + " bridge = bridge_;\n";
    *cc += "  return ::ferrane::web_view::internal::DispatchChannel(allChannels(), channelName, jsonContent,\n"
           "      [bridge](const std::string& channel,\n"
           "               const ::ferrane::web_view::internal::ChannelMessage& message) -> ::toolkit::Future<void> {\n"
           "        (void)message;\n";
    for (const Method& m : methods) {
      *cc += "        if (channel == ::ferrane::web_view::ChannelName(" + package + ", \"" + x + "\", \"" + m.name +
             "\")) {\n";
      if (m.hasRequest) {
        *cc += "          ::ferrane::Ref<" + CppType(m.request) + "> request;\n"
               "          ::ferrane::web_view::internal::MergePayload(message, request.mutate());\n"
               "          return bridge." + m.operation + "(std::move(request)).then([](const auto&) {});\n";
      } else {
        *cc += "          return bridge." + m.operation + "().then([](const auto&) {});\n";
      }
      *cc += "        }\n";
    }
    *cc += "        throw ::toolkit::ArgumentError(\"Unknown javascript channel: \" + channel);\n      });\n}\n";
    return true;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  FerraneGenerator generator;
  return google::protobuf::compiler::PluginMain(argc, argv, &generator);
}
