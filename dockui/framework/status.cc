/*
 * Turns errors into Status messages that can be sent, and received Status messages back into
 * exceptions. StatusFromException builds the outgoing form, adding a stack trace where none is
 * present and the call being served; UnpackResponse raises the incoming form with the remote trace
 * folded into its message. The remaining helpers build and print interface ids and handles, and
 * pack protobuf messages into requests and responses. Copies of one StatusException share its
 * Status, so a change through one shows in the others.
 */
#include "dockui/framework/status.h"

#include <string_view>


namespace ferrane {

using util::task::Code;

std::optional<Code> CodeValueOf(int number) {
  if (!util::task::Code_IsValid(number)) return std::nullopt;
  return static_cast<Code>(number);
}

// Kinds without a case of their own end up as UNKNOWN, so a kind added to the enum later is
// accepted here silently until it gets a mapping.
Code CodeForErrorKind(toolkit::ErrorKind kind) {
  switch (kind) {
    case toolkit::ErrorKind::kArgument: return util::task::INVALID_ARGUMENT;
    case toolkit::ErrorKind::kUnimplemented:
    case toolkit::ErrorKind::kUnsupported: return util::task::UNIMPLEMENTED;
    case toolkit::ErrorKind::kIndex:
    case toolkit::ErrorKind::kRange: return util::task::OUT_OF_RANGE;
    case toolkit::ErrorKind::kOutOfMemory: return util::task::RESOURCE_EXHAUSTED;
    case toolkit::ErrorKind::kState: return util::task::FAILED_PRECONDITION;
    case toolkit::ErrorKind::kAssertion: return util::task::INTERNAL;
    case toolkit::ErrorKind::kTimeout: return util::task::DEADLINE_EXCEEDED;
    default: return util::task::UNKNOWN;
  }
}

// The base gets an empty message because message() is overridden to read the Status; text changed
// later through mutableStatus() therefore shows up at once.
StatusException::StatusException(Status status)
    : toolkit::Error(toolkit::ErrorKind::kOther, std::string()),
      status_(std::make_shared<Status>(std::move(status))) {}

StatusException StatusException::FromStatusCode(Code code, std::string message) {
  Status status;
  status.set_code(code);
  status.set_message(std::move(message));
  return StatusException(std::move(status));
}

Code StatusException::code() const {
  auto code = CodeValueOf(status_->code());
  if (!code) throw toolkit::UsageError("Status code " + std::to_string(status_->code()) + " is not a Code value");
  return *code;
}

std::string StatusException::toString() const {
  Code c = code();
  std::string out = "StatusException\n  Code: " + util::task::Code_Name(c) + " (" + std::to_string(c) +
                    ")\n  Message: " + status_->message() + "\n  StackTrace:\n" + status_->stacktrace() +
                    "\n  Call chain:\n";
  for (const Call& call : status_->calls()) out += "    " + TextForm(call) + "\n";
  return out;
}

namespace {

const char kResolveAdvice[] =
    "]\n\nMake sure that your ferrane_deployment contains an agent which exports the interface%s\n"
    "If you did not create the deployment directly and instead you are using a ferrane_vantle_test or "
    "ferrane_standalone_view_app rule\nthen make sure that the agent is passed to their respective agents "
    "attribute on the build rule.\n";

// The template starts with the bracket that closes the id written by the caller, so the id stays
// out of the fixed buffer and its length cannot cut the advice short. Just the ending is formatted
// in: " into a set." gives "exports the interface into a set."
std::string Advice(const char* ending) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, kResolveAdvice, ending);
  return buffer;
}

Status NotFound(const std::string& message) {
  Status status;
  status.set_code(util::task::NOT_FOUND);
  status.set_message(message);
  return status;
}

}  // namespace

// The base is initialised before id_, so the id is still intact when its display text is built and
// is moved from afterwards.
UnresolvedExportedInterfaceException::UnresolvedExportedInterfaceException(InterfaceId id)
    : StatusException(NotFound("Failed to resolve interface with id: [" + DisplayString(id) + "]")),
      id_(std::move(id)) {}

std::string UnresolvedExportedInterfaceException::toString() const {
  return "Failed to resolve interface with id: [" + DisplayString(id_) + Advice(".");
}

UnresolvedExportedInterfaceSetException::UnresolvedExportedInterfaceSetException(InterfaceId id)
    : StatusException(NotFound("Failed to resolve interface set with id: [" + DisplayString(id) + "]")),
      id_(std::move(id)) {}

std::string UnresolvedExportedInterfaceSetException::toString() const {
  return "Failed to resolve interface set with id: [" + DisplayString(id_) + Advice(" into a set.");
}

// Status errors are handled on a copy, so the exception in flight keeps its own call chain. Calls
// are appended in the order of conversion: an error converted while serving A and then again while
// serving B lists A before B.
Status StatusFromException(const toolkit::AsyncError& error, const Call* call) {
  if (const auto* status = toolkit::ErrorAs<StatusException>(error.error)) {
    Status copy = status->status();
    // An existing trace is kept, so a repeated conversion does not replace the first one recorded.
    if (!copy.has_stacktrace() || copy.stacktrace().empty()) copy.set_stacktrace(error.stackTrace.toString());
    if (call != nullptr) *copy.add_calls() = *call;
    return copy;
  }
  Status out;
  out.set_code(CodeForErrorKind(toolkit::ErrorKindOf(error.error)));
  out.set_message(error.text());
  out.set_stacktrace(error.stackTrace.toString());
  if (call != nullptr) *out.add_calls() = *call;
  return out;
}

std::exception_ptr StatusException::FromException(const toolkit::AsyncError& error, const Call* call) {
  // Handing back the original pointer lets handlers still catch the specific type and read
  // interfaceId(). The set variant is not matched here and leaves as a plain StatusException.
  if (toolkit::ErrorAs<UnresolvedExportedInterfaceException>(error.error) != nullptr) return error.error;
  return std::make_exception_ptr(StatusException(StatusFromException(error, call)));
}

void ThrowStatus(Code code, const std::string& message) { throw StatusException::FromStatusCode(code, message); }

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A symbol or annotation qualifier: a letter, then letters, digits, '_' and '.',
// not ending in '.'. One pass, no recursion, so any length is safe.
bool IsSymbolQualifier(std::string_view text) {
  // Emptiness is tested first because front() and back() need at least one character. "a.b_1"
  // passes, while "1a" and "a." fail.
  if (text.empty() || !IsAsciiLetter(text.front()) || text.back() == '.') return false;
  for (char c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_' && c != '.') return false;
  }
  return true;
}

}  // namespace

Ref<InterfaceId> QualifiedInterfaceId(const std::optional<std::string>& id, const Ref<InterfaceId>& interfaceId,
                                      const std::optional<std::string>& qualifierString,
                                      const std::optional<std::string>& qualifierSymbol,
                                      const std::optional<std::string>& qualifierAnnotation) {
  // The two sides are equal when both arguments are given (true == true) or neither is (false ==
  // false), so one test rejects both cases. Past it, a null interfaceId means that id has a value,
  // which the dereference below relies on.
  if (id.has_value() == !interfaceId.isNull()) {
    throw toolkit::ArgumentError("Exactly one of interfaceId and id must be set!");
  }
  int sources = qualifierString.has_value() + qualifierSymbol.has_value() + qualifierAnnotation.has_value();
  if (sources > 1) {
    throw toolkit::ArgumentError(
        "At most one of \"qualifierString\", \"qualifierSymbol\" and \"qualifierAnnotation\" can be set");
  }
  std::string qualifier;
  // A string qualifier skips the symbol check. Given but empty, it still overrides the qualifier
  // of interfaceId: "a.B#x" with "" yields "a.B".
  if (qualifierString) {
    qualifier = *qualifierString;
  } else if (qualifierSymbol || qualifierAnnotation) {
    qualifier = qualifierSymbol ? *qualifierSymbol : *qualifierAnnotation;
    if (!qualifier.empty() && !IsSymbolQualifier(qualifier)) {
      throw toolkit::ArgumentError("Invalid Ferrane Qualifier", "Qualifier", qualifier);
    }
  } else if (!interfaceId.isNull()) {
    qualifier = interfaceId->qualifier();
  }
  // Reuse requires a frozen id, because the holder of an unfrozen one could still change the key.
  // Otherwise a new id is built and the argument stays untouched.
  if (!interfaceId.isNull() && interfaceId.frozen() && interfaceId->qualifier() == qualifier) return interfaceId;
  Ref<InterfaceId> out;
  out.mutate()->set_id(id ? *id : interfaceId->id());
  if (!qualifier.empty()) out.mutate()->set_qualifier(qualifier);
  return out;
}

std::string DisplayString(const InterfaceId& id) {
  if (id.qualifier().empty()) return id.id();
  return id.id() + "#" + id.qualifier();
}

std::string DescribeProvider(const Handle& handle) {
  if (!handle.has_providerid()) return "<none>";
  if (handle.providerid().has_externalid()) return "external " + handle.providerid().externalid().id();
  return handle.providerid().agentid().id();
}

std::string DescribeHandle(const Handle& handle) {
  std::string out = "Handle(interfaceId=" + DisplayString(handle.interfaceid()) +
                    " providerId=" + DescribeProvider(handle);
  if (handle.has_instanceid()) out += " instanceId=" + std::to_string(handle.instanceid().id());
  return out + ")";
}

Ref<InterfaceId> MakeInterfaceId(const std::string& id, const std::optional<std::string>& qualifier) {
  Ref<InterfaceId> out;
  out.mutate()->set_id(id);
  if (qualifier && !qualifier->empty()) out.mutate()->set_qualifier(*qualifier);
  return out;
}

ProviderId MakeAgentProvider(const std::string& agentId) {
  ProviderId out;
  out.mutable_agentid()->set_id(agentId);
  return out;
}

Request PackRequest(const google::protobuf::Message& message) {
  Request out;
  out.mutable_payload()->PackFrom(message);
  return out;
}

Response PackResponse(const google::protobuf::Message& message) {
  Response out;
  out.mutable_payload()->PackFrom(message);
  return out;
}

google::protobuf::Message& UnpackRequest(const Request& request, google::protobuf::Message& target) {
  // UnpackTo returns false for a different type and also for bytes that do not parse, so both end
  // in this exception. The returned reference is target itself, which the caller must keep alive.
  if (!request.payload().UnpackTo(&target)) {
    throw toolkit::FormatException("The packed request of type URL \"" + request.payload().type_url() +
                                   "\" does not unpack as " + target.GetTypeName());
  }
  return target;
}

AnyRef UnpackResponse(const ResponseFactory& factory, const Response& response) {
  std::unique_ptr<google::protobuf::Message> expected = factory();
  if (response.has_status()) {
    Status status = response.status();
    // No separator is added: message "bad" with trace "#0 f" becomes "bad#0 f". Clearing the trace
    // lets StatusFromException record a local one if this error is converted again.
    status.set_message(status.message() + status.stacktrace());
    status.clear_stacktrace();
    throw StatusException(std::move(status));
  }
  if (response.has_payload() && response.payload().UnpackTo(expected.get())) {
    return AnyRef(std::move(expected));
  }
  // Also reached when there is no payload; the URL in the text is then empty.
  ThrowStatus(util::task::INVALID_ARGUMENT, "The given response type URL \"" + response.payload().type_url() +
                                                "\" does not match the expected \"" + expected->GetTypeName() +
                                                "\".");
}

}  // namespace ferrane
