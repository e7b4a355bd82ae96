/*
 * Builds and sends crash reports as multipart posts and hands back the text the server answers
 * with. sendReport() works out the address first, then the form fields and the stack-trace part,
 * and passes the finished request to the Send coroutine, which checks the status and lets ReadText
 * collect the body. Failures to find a usable address arrive through the returned future, like
 * failures of the transfer. The only state senders can share is the HTTP client, held by shared
 * pointer.
 */
#include "dockui/framework/crash_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "platform/properties/properties.h"
#include "platform/toolkit/http/multipart.h"

namespace ferrane {

namespace {

// A null type gives "Object". A name that cannot be demangled is returned in its mangled form, so
// the result is still usable in a report.
std::string Demangle(const std::type_info* type) {
  if (type == nullptr) return "Object";
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name != nullptr ? name : type->name();
  // The demangled buffer comes from malloc and belongs to the caller, so it is freed here, after
  // text has copied it. Freeing null after a failure does nothing.
  std::free(name);
  return text;
}

// Reads the whole body of a 200 answer, of kMaxReportIdBytes at most: past
// that the transfer is cancelled and the report fails.
toolkit::Future<std::string> ReadText(toolkit::Stream<toolkit::ByteChunk> body) {
  // Owned jointly by the three callbacks, so it outlives ReadText itself. Each way of finishing
  // resets the subscription, so that the state lets go of the stream.
  struct Reading {
    std::string text;
    toolkit::Completer<std::string> done;
    std::optional<toolkit::StreamSubscription<toolkit::ByteChunk>> subscription;
  };
  auto reading = std::make_shared<Reading>();
  reading->subscription = body.listen(
      [reading](const toolkit::ByteChunk& chunk) {
        if (reading->done.isCompleted()) return;
        // The text never grows past the limit, so the subtraction cannot wrap. With 65000 of 65536
        // bytes held, a chunk of 536 still fits and one of 537 fails the report.
        if (chunk.size() > kMaxReportIdBytes - reading->text.size()) {
          reading->subscription->cancel();
          reading->subscription.reset();
          reading->text.clear();
          reading->done.completeError(toolkit::AsyncError::Of(CrashReportSenderException(
              "Failed to send crash report. The server's answer is longer than " + std::to_string(kMaxReportIdBytes) +
              " bytes")));
          return;
        }
        reading->text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      },
      [reading](const toolkit::AsyncError& error) {
        reading->subscription.reset();
        reading->done.completeError(error);
      },
      [reading] {
        reading->subscription.reset();
        reading->done.complete(std::move(reading->text));
      },
      /*cancelOnError=*/true);
  return reading->done.future();
}

// The client and the request are taken by value because the coroutine suspends: its frame must own
// both, even if the sender is destroyed meanwhile.
toolkit::Future<std::string> Send(std::shared_ptr<toolkit::HttpClient> client, toolkit::MultipartRequest request) {
  toolkit::HttpClientResponse response = co_await request.send(*client);
  if (response.statusCode != 200) {
    // Not read: cancelling the body ends the transfer.
    response.body.listen([](const toolkit::ByteChunk&) {}).cancel();
    throw CrashReportSenderException("Failed to send crash report. Server responded with HTTP status code " +
                                     std::to_string(response.statusCode));
  }
  co_return co_await ReadText(response.body);
}

}  // namespace

std::string RuntimeTypeName(const std::exception_ptr& error) {
  if (!error) return "Null";
  try {
    // Rethrowing is the way to reach the object behind an exception_ptr. The first matching
    // handler wins, so a toolkit::Error reports its own typeName().
    std::rethrow_exception(error);
  } catch (const toolkit::Error& e) {
    return e.typeName();
  } catch (const std::exception& e) {
    // typeid on the reference gives the dynamic type: a thrown std::runtime_error is named as
    // such, not as std::exception.
    return Demangle(&typeid(e));
  } catch (...) {
    // Covers thrown objects of other types, so that throw 42 gives "int". The current type can
    // only be asked for while the handler runs.
    return Demangle(abi::__cxa_current_exception_type());
  }
}

CrashReportSender::CrashReportSender(std::string version, toolkit::HttpClientSettings settings)
    : CrashReportSender(std::move(version), std::make_shared<toolkit::HttpClient>(std::move(settings))) {}

CrashReportSender::CrashReportSender(std::string version, std::shared_ptr<toolkit::HttpClient> client)
    : version_(std::move(version)), client_(std::move(client)) {
  if (!client_) throw toolkit::ArgumentError::NotNull("client");
}

toolkit::Uri CrashReportSender::endpoint() const {
  // Looked up on each call, so a changed property applies from the next report on.
  std::optional<std::string> host = platform::properties::Find(kCrashReportHostProperty);
  if (!host || host->empty()) {
    throw CrashReportSenderException(std::string("No crash-report server is set (the system property ") +
                                     kCrashReportHostProperty + ")");
  }
  // Only a host and a port: nothing that could add a path, a query or user information.
  if (host->find_first_of("/?#@\\ \t\r\n") != std::string::npos) {
    throw CrashReportSenderException("The crash-report server is not a host with an optional port: " + *host);
  }
  std::string authority = *host;
  // A colon normally means that a port is present, but a bracketed IPv6 literal has colons of its
  // own. "name" becomes "name:443" and "[::1]" becomes "[::1]:443", while "name:8443" and
  // "[::1]:8443" stay as they are.
  if (authority.find(':') == std::string::npos || (authority.front() == '[' && authority.back() == ']')) {
    authority += ":443";
  }
  // Product and version are encoded so that a character such as & in them cannot start another
  // query parameter.
  std::optional<toolkit::Uri> uri = toolkit::Uri::TryParse(
      "https://" + authority + kCrashReportPath + "?product=" + toolkit::Uri::EncodeComponent(product_) +
      "&version=" + toolkit::Uri::EncodeComponent(version_));
  if (!uri || uri->host().empty()) {
    throw CrashReportSenderException("The crash-report server is not a host with an optional port: " + *host);
  }
  return *uri;
}

toolkit::Future<std::string> CrashReportSender::sendReport(toolkit::AsyncError error, std::string message,
                                                           toolkit::StackTrace stackTrace) const {
  toolkit::Uri uri;
  try {
    uri = endpoint();
  } catch (const CrashReportSenderException&) {
    // AsyncError::Current() takes the exception being handled, so it has to be called inside this
    // handler.
    return toolkit::Future<std::string>::Failed(toolkit::AsyncError::Current());
  }
  toolkit::MultipartRequest request("POST", std::move(uri));
  request.fields = {{"product", product_},
                    {"version", version_},
                    {"type", "VantleError"},
                    {"error_runtime_type", RuntimeTypeName(error.error)},
                    {"error_message", std::move(message)}};
  for (const auto& processor : processors_) {
    // Entries are appended after the five fixed fields and replace nothing: a key that is already
    // there is sent a second time.
    for (auto& entry : processor(error, stackTrace)) request.fields.push_back(std::move(entry));
  }
  const std::string trace = stackTrace.toString();
  request.files.push_back({kStackTraceField, kStackTraceFileName, "text/plain",
                           std::vector<uint8_t>(trace.begin(), trace.end())});
  return Send(client_, std::move(request));
}

}  // namespace ferrane
