// dockui/framework/status.h
//
// Status errors and the helpers of the wire form:
// - StatusException holds one Status (shared: it may be changed in place while
//   the exception travels); UnresolvedExportedInterfaceException and
//   UnresolvedExportedInterfaceSetException specialise it with code NOT_FOUND.
// - StatusFromException turns any error into a Status: a status error keeps its
//   status (a copy), other errors get the code of their exact kind; the call
//   being served is appended to the call chain.
// - Interface ids: QualifiedInterfaceId, DisplayString; handles: DescribeHandle.
// - Packing: PackRequest, PackResponse, UnpackRequest, UnpackResponse.
//
// Example:
//   auto e = ferrane::StatusException::FromStatusCode(util::task::INVALID_ARGUMENT, "bad");
//   e.code();      // util::task::INVALID_ARGUMENT
//   e.toString();  // "StatusException\n  Code: INVALID_ARGUMENT (3)\n  Message: bad\n..."
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/framework/ref.h"
#include "ferrane/ipc.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "util/task/code.pb.h"

namespace ferrane {

// The Code with number `number`, or none.
std::optional<util::task::Code> CodeValueOf(int number);
// The code that errors of `kind` map to (INVALID_ARGUMENT for argument errors,
// UNKNOWN for anything without a code of its own).
util::task::Code CodeForErrorKind(toolkit::ErrorKind kind);

class StatusException : public toolkit::Error {
 public:
  explicit StatusException(Status status);
  static StatusException FromStatusCode(util::task::Code code, std::string message);

  // The status's code; a UsageError when its number is not a Code value.
  util::task::Code code() const;
  const std::string& message() const override { return status_->message(); }
  const Status& status() const { return *status_; }
  Status* mutableStatus() const { return status_.get(); }

  std::string typeName() const override { return "StatusException"; }
  // "StatusException\n  Code: NAME (n)\n  Message: ...\n  StackTrace:\n...\n  Call chain:\n..."
  // A UsageError when the code is not a Code value.
  std::string toString() const override;

  // An UnresolvedExportedInterfaceException comes back unchanged (the same
  // exception, no call appended); any other error as a new StatusException
  // holding StatusFromException(error, call).
  static std::exception_ptr FromException(const toolkit::AsyncError& error,
                                          const Call* call = nullptr);

 private:
  std::shared_ptr<Status> status_;
};

class UnresolvedExportedInterfaceException : public StatusException {
 public:
  explicit UnresolvedExportedInterfaceException(InterfaceId id);
  const InterfaceId& interfaceId() const { return id_; }
  std::string typeName() const override { return "UnresolvedExportedInterfaceException"; }
  std::string toString() const override;

 private:
  InterfaceId id_;
};

class UnresolvedExportedInterfaceSetException : public StatusException {
 public:
  explicit UnresolvedExportedInterfaceSetException(InterfaceId id);
  const InterfaceId& interfaceId() const { return id_; }
  std::string typeName() const override { return "UnresolvedExportedInterfaceSetException"; }
  std::string toString() const override;

 private:
  InterfaceId id_;
};

// StatusFromException()
//
// The Status that describes `error`; `call`, when given, is appended to its calls.
Status StatusFromException(const toolkit::AsyncError& error, const Call* call = nullptr);

// Throws `error` as a StatusException of `code` unless it already is one.
[[noreturn]] void ThrowStatus(util::task::Code code, const std::string& message);

// QualifiedInterfaceId()
//
// The InterfaceId to use as a look-up key. Exactly one of `id` and `interfaceId`
// must be given; at most one qualifier source. A frozen `interfaceId` whose
// qualifier already matches is returned as it is; otherwise a new, unfrozen id.
Ref<InterfaceId> QualifiedInterfaceId(const std::optional<std::string>& id, const Ref<InterfaceId>& interfaceId,
                                      const std::optional<std::string>& qualifierString = std::nullopt,
                                      const std::optional<std::string>& qualifierSymbol = std::nullopt,
                                      const std::optional<std::string>& qualifierAnnotation = std::nullopt);

// The id, then "#" and the qualifier when it is not empty.
std::string DisplayString(const InterfaceId& id);
// "Handle(interfaceId=<display> providerId=<provider>[ instanceId=<n>])".
std::string DescribeHandle(const Handle& handle);
// "<none>", "external <id>" or the agent id text.
std::string DescribeProvider(const Handle& handle);

// A new interface id "<package>.<name>" without qualifier.
Ref<InterfaceId> MakeInterfaceId(const std::string& id, const std::optional<std::string>& qualifier = std::nullopt);
ProviderId MakeAgentProvider(const std::string& agentId);

Request PackRequest(const google::protobuf::Message& message);
Response PackResponse(const google::protobuf::Message& message);
// Unpacks the payload into `target` (an empty message of the expected type) and
// returns it; a FormatException when the payload is of another type.
google::protobuf::Message& UnpackRequest(const Request& request, google::protobuf::Message& target);

using ResponseFactory = std::function<std::unique_ptr<google::protobuf::Message>()>;
template <class M>
ResponseFactory FactoryOf() {
  return [] { return std::make_unique<M>(); };
}

// The expected response, or a raised StatusException: the response's status
// (its remote stack trace moved onto the end of its message), or
// INVALID_ARGUMENT when the payload is of another type than the factory makes.
AnyRef UnpackResponse(const ResponseFactory& factory, const Response& response);

}  // namespace ferrane
