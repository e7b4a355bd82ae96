// platform/toolkit/http/callback_driver.h
//
// One transfer's libcurl callbacks driven directly, with no network: header
// lines and body bytes go in as libcurl hands them over, and the response and
// its body come out on the current isolate as for a real transfer. For the
// fuzz target of the callbacks.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/toolkit/http/http_client.h"

namespace toolkit::internal {

class HttpCallbackDriver {
 public:
  // A GET of `uri` (http or https) on the current isolate.
  HttpCallbackDriver(const Uri& uri, HttpClientSettings settings);
  ~HttpCallbackDriver();
  HttpCallbackDriver(const HttpCallbackDriver&) = delete;
  HttpCallbackDriver& operator=(const HttpCallbackDriver&) = delete;

  // What the header callback returns to libcurl for one line (CRLF included).
  size_t headerLine(std::string_view line);
  // What the write callback returns for a piece of the body: its size when
  // taken, 0 to fail the transfer, or CURL_WRITEFUNC_PAUSE.
  size_t body(std::string_view bytes);
  // Ends the transfer as libcurl would after the callbacks' answers: failed
  // when the write callback refused bytes, else complete.
  void end();

  Future<HttpClientResponse> response() const;

 private:
  std::shared_ptr<HttpTransfer> transfer_;
  bool refused_ = false;
};

}  // namespace toolkit::internal
