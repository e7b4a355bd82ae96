/*
 * Carries one HTTP request message out over the platform client and brings the whole reply back as
 * one response message. The service wrapper hands a request to its HttpSender, which starts the
 * Send coroutine; Send checks the request, opens it, writes headers and body, closes it, and waits
 * for ReadBody to gather the stream. ReadBody turns the stream's callbacks into a single future,
 * so a caller sees either a whole body or a failure. Calls on one sender share its client, while
 * each keeps reading state of its own.
 */
#include "dockui/client/http/http_service.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/stream.h"
#include "platform/toolkit/runtime/uri.h"

namespace ferrane::http {

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Refuses what must never reach the wire: a request without a method, and
// header lines that a CR or LF would split.
void CheckRequest(const hs::HttpRequest& request) {
  if (request.method() == hs::UNSPECIFIED_METHOD) {
    throw toolkit::ArgumentError("The request has no method", "method", hs::HttpMethod_Name(request.method()));
  }
  for (const hs::HttpHeader& header : request.headers()) {
    if (HasLineBreak(header.name()) || HasLineBreak(header.value())) {
      throw toolkit::ArgumentError("A header name or value holds a line break", "headers", header.name());
    }
  }
  // The content type goes out as a header line too, so a line break in it would split that line
  // just as in the headers above.
  if (HasLineBreak(request.bodycontenttype())) {
    throw toolkit::ArgumentError("The body's content type holds a line break", "bodyContentType");
  }
}

// `received` counts the bytes kept, not those announced: a body cut after chunks of 10 and 20
// bytes reads "failed after 30 bytes".
StatusException BodyFailure(size_t received, const std::string& why) {
  return StatusException::FromStatusCode(util::task::UNAVAILABLE, "The response body failed after " +
                                                                      std::to_string(received) + " bytes: " + why);
}

std::string PastTheCap(int64_t cap) { return "Response body exceeds the limit of " + std::to_string(cap) + " bytes"; }

// The whole body, of at most `cap` bytes; fails with UNAVAILABLE when the
// stream fails part way, when it announces more than `cap` bytes (before any
// is read or kept) and when more arrive (the transfer is then cancelled).
// Room for the announced length is kept only up to the cap.
toolkit::Future<std::shared_ptr<std::string>> ReadBody(toolkit::Stream<toolkit::ByteChunk> body,
                                                      std::optional<int64_t> announced, int64_t cap) {
  if (announced && *announced > cap) {
    body.listen([](const toolkit::ByteChunk&) {}).cancel();
    return toolkit::Future<std::shared_ptr<std::string>>::Failed(
        BodyFailure(0, "it announces " + std::to_string(*announced) + " bytes; " + PastTheCap(cap)));
  }
  // Shared by the three callbacks, which can run after ReadBody has returned; each holds the
  // pointer, so buffer and completer outlive this call.
  struct Reading {
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    toolkit::Completer<std::shared_ptr<std::string>> done;
    std::optional<toolkit::StreamSubscription<toolkit::ByteChunk>> subscription;
  };
  auto reading = std::make_shared<Reading>();
  // Only a positive length is used: cast to size_t, a negative one would ask for an enormous
  // buffer. Without a length the string grows as chunks arrive.
  if (announced && *announced > 0) reading->bytes->reserve(static_cast<size_t>(*announced));
  reading->subscription = body.listen(
      [reading, cap](const toolkit::ByteChunk& chunk) {
        // Tested before the append, so the buffer never holds more than the cap. With a cap of 10
        // and 8 bytes kept, a chunk of 2 fits and one of 3 fails, reported as 8 bytes.
        if (static_cast<int64_t>(reading->bytes->size() + chunk.size()) > cap) {
          reading->subscription->cancel();
          reading->subscription.reset();
          reading->done.completeError(toolkit::AsyncError::Of(BodyFailure(reading->bytes->size(), PastTheCap(cap))));
          return;
        }
        reading->bytes->append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      },
      [reading](const toolkit::AsyncError& error) {
        reading->subscription.reset();
        reading->done.completeError(toolkit::AsyncError::Of(BodyFailure(reading->bytes->size(), error.text())));
      },
      [reading] {
        reading->subscription.reset();
        reading->done.complete(reading->bytes);
      },
      /*cancelOnError=*/true);
  return reading->done.future();
}

// Both parameters are taken by value, so the coroutine keeps its share of the client across each
// co_await, even when the HttpSender that started it is gone.
toolkit::Future<Ref<hs::HttpResponse>> Send(std::shared_ptr<toolkit::HttpClient> client,
                                            Ref<hs::HttpRequest> request) {
  CheckRequest(*request);
  toolkit::Uri uri = toolkit::Uri::Parse(request->url());
  toolkit::HttpClientRequest open = co_await client->openUrl(hs::HttpMethod_Name(request->method()), uri);
  // Added one by one in the request's order, so a repeated name keeps each of its values;
  // Content-Type follows them.
  for (const hs::HttpHeader& header : request->headers()) open.headers().add(header.name(), header.value());
  if (request->has_bodycontenttype()) open.headers().add("Content-Type", request->bodycontenttype());
  if (request->has_body()) open.write(std::string_view(request->body()));
  toolkit::HttpClientResponse response = co_await open.close();

  Ref<hs::HttpResponse> answer;
  answer.mutate()->set_statuscode(response.statusCode);
  for (const auto& [name, values] : response.headers) {
    // One header message per value, so two Set-Cookie values stay apart.
    for (const std::string& value : values) {
      hs::HttpHeader* header = answer.mutate()->add_headers();
      header->set_name(name);
      header->set_value(value);
    }
  }
  // The client's own cap, or the toolkit's default for a client made without
  // one: no client lifts the service's cap.
  const int64_t cap = client->settings().maxResponseBytes.value_or(toolkit::kDefaultMaxResponseBytes);
  std::shared_ptr<std::string> body = co_await ReadBody(response.body, response.contentLength, cap);
  // Moved, since nothing reads the buffer afterwards and a copy would hold a large body twice.
  answer.mutate()->set_body(std::move(*body));
  co_return answer;
}

}  // namespace

std::unique_ptr<toolkit::HttpClient> createHttpClient() { return std::make_unique<toolkit::HttpClient>(); }

std::shared_ptr<HttpSender> HttpSender::unrestricted() {
  return std::make_shared<HttpSender>(std::shared_ptr<toolkit::HttpClient>(createHttpClient()));
}

toolkit::Future<Ref<hs::HttpResponse>> HttpSender::send(Ref<hs::HttpRequest> request) const {
  return Send(client_, std::move(request));
}

std::shared_ptr<HttpServiceWrappingHttpClient> HttpServiceModule::provideHttpService() {
  if (!clientSettings_) return std::make_shared<HttpServiceWrappingHttpClient>(HttpSender::unrestricted());
  return std::make_shared<HttpServiceWrappingHttpClient>(
      std::make_shared<HttpSender>(std::make_shared<toolkit::HttpClient>(*clientSettings_)));
}

toolkit::Future<Ref<hs::HttpResponse>> HttpServiceWrappingHttpClient::send(CalleeContext&,
                                                                           Ref<hs::HttpRequest> request) {
  return sender_->send(std::move(request));
}

}  // namespace ferrane::http
