// dockui/framework/crash_report.h
//
// Crash reports of uncaught errors:
// - CrashReportSender posts one report per sendReport() (a multipart form:
//   product, version, type, the error's run-time type and the message, then
//   the stack trace as one file part) to the crash-report server over https,
//   with an HTTP client of its own or one it shares with other senders, and
//   answers the report id the server returns.
// - CrashReportSenderException: the failure of a report the server refused,
//   or of one that has nowhere to go.
// The server's host ("name" or "name:port", port 443 when none) is the system
// property kCrashReportHostProperty; no host is built in. Without it
// sendReport() fails with a CrashReportSenderException and sends nothing.
// Nothing is logged and nothing is retried or kept for later.
//
// Example:
//   CrashReportSender sender("1.4.2");
//   std::string id = co_await sender.sendReport(error, "in the shell", error.stackTrace);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/runtime/uri.h"

namespace ferrane {

inline constexpr char kCrashReportProduct[] = "Wexa_Zemp_Features";
// The crash-report server's host, with an optional port.
inline constexpr char kCrashReportHostProperty[] = "persist.dockui.crash_report.server";
inline constexpr char kCrashReportPath[] = "/cr/report";
// The most of a 200 answer that is read as the report id: an id is a short
// text, and a server that sends more fails the report instead of growing the
// app by what it sends.
inline constexpr size_t kMaxReportIdBytes = 64 * 1024;
// The form-field name and file name of the stack-trace part.
inline constexpr char kStackTraceField[] = "stack_trace";
inline constexpr char kStackTraceFileName[] = "stack_trace.txt";

class CrashReportSenderException : public toolkit::Error {
 public:
  explicit CrashReportSenderException(std::string message)
      : toolkit::Error(toolkit::ErrorKind::kOther, std::move(message)) {}
  std::string typeName() const override { return "CrashReportSenderException"; }
  // "CrashReportSenderException: " and the message.
  std::string toString() const override { return typeName() + ": " + message(); }
};

// Adds key and value texts to a report of (error, stack trace).
using ExceptionInfoProcessor = std::function<std::vector<std::pair<std::string, std::string>>(
    const toolkit::AsyncError& error, const toolkit::StackTrace& stackTrace)>;

// The text form of the run-time type of a thrown object: an error's type
// name, else the demangled C++ type.
std::string RuntimeTypeName(const std::exception_ptr& error);

class CrashReportSender {
 public:
  // `settings` are those of the sender's own client (platform defaults unless given).
  explicit CrashReportSender(std::string version, toolkit::HttpClientSettings settings = {});
  // A sender over `client`, which senders may share: the reports of a burst
  // then share its one worker thread.
  CrashReportSender(std::string version, std::shared_ptr<toolkit::HttpClient> client);

  const std::string& product() const { return product_; }
  const std::string& version() const { return version_; }
  // https://<host>[:port]/cr/report?product=...&version=...; a
  // CrashReportSenderException when the host property is unset or is not a
  // host with an optional port.
  toolkit::Uri endpoint() const;
  const std::vector<ExceptionInfoProcessor>& exceptionInfoProcessors() const { return processors_; }

  // Posts one report; answers the body of a 200 answer as text. Another status
  // fails with a CrashReportSenderException (the body is not read); transport
  // failures come as the client raised them.
  toolkit::Future<std::string> sendReport(toolkit::AsyncError error, std::string message,
                                          toolkit::StackTrace stackTrace) const;

 private:
  std::string product_ = kCrashReportProduct;
  std::string version_;
  std::shared_ptr<toolkit::HttpClient> client_;
  std::vector<ExceptionInfoProcessor> processors_;
};

}  // namespace ferrane
