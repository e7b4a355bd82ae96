// One web request handed on to a loopback server with libcurl's easy interface.
#include "dockui/browser/controller/testing/loopback_forwarding.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace dockui::browser::testing {

namespace http = ::orrindale::ferrane::services::http;

namespace {

// Null for any method not listed, including an unset one; ForwardToLoopback() then answers a
// failure before it touches the URL.
const char* MethodName(http::HttpMethod method) {
  switch (method) {
    case http::GET: return "GET";
    case http::POST: return "POST";
    case http::HEAD: return "HEAD";
    case http::PUT: return "PUT";
    case http::PATCH: return "PATCH";
    case http::DELETE: return "DELETE";
    default: return nullptr;
  }
}

// libcurl may call this several times for one body, with data that has no ending zero. Returning
// any count but the full one would make it abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One "Name: value" line per header value; the status line and the blank
// line end are skipped.
size_t AppendHeader(char* data, size_t size, size_t count, void* out) {
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos && !line.starts_with("HTTP/")) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    http::HttpHeader* header = static_cast<http::HttpResponse*>(out)->add_headers();
    header->set_name(std::string(line.substr(0, colon)));
    header->set_value(std::string(value));
  }
  return size * count;
}

// Starts from a fresh response, so headers gathered before a transfer broke off are not passed on.
http::HttpResponse Failure(const std::string& text) {
  http::HttpResponse response;
  response.set_statuscode(0);
  response.set_body(text);
  return response;
}

}  // namespace

http::HttpResponse ForwardToLoopback(const http::HttpRequest& request, const std::string& caFile) {
  const char* method = MethodName(request.method());
  if (method == nullptr) return Failure("no method");
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  if (curl_url_set(url.get(), CURLUPART_URL, request.url().c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return Failure("not a URL: " + request.url());
  }
  // Copied because libcurl allocated the text and it must go back through curl_free().
  const std::string hostName = host;
  curl_free(host);
  if (hostName != "127.0.0.1" && hostName != "localhost") return Failure("not a loopback host: " + hostName);

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  curl_slist* headers = nullptr;
  for (const http::HttpHeader& header : request.headers()) {
    headers = curl_slist_append(headers, (header.name() + ": " + header.value()).c_str());
  }
  if (request.has_bodycontenttype()) {
    headers = curl_slist_append(headers, ("Content-Type: " + request.bodycontenttype()).c_str());
  }
  // Only the request's own headers go out.
  headers = curl_slist_append(headers, "Accept:");
  // A name with no value removes a header libcurl would add by itself. Without this line a large
  // body could wait for a "100 Continue" first.
  headers = curl_slist_append(headers, "Expect:");
  // libcurl keeps only the pointer to the list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);

  http::HttpResponse response;
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, request.url().c_str());
  // Sets the method word alone, so a PUT stays a PUT although CURLOPT_POSTFIELDS below switches
  // the handle to POST.
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.c_str());
  // Keeps proxy settings from the environment from taking the request off loopback.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, AppendHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &response);
  if (request.has_body() || request.method() == http::POST || request.method() == http::PUT ||
      request.method() == http::PATCH) {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, request.body().data());
    // The explicit size lets a body with zero bytes go out whole, and an empty POST go out with
    // length 0.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body().size()));
  }
  const CURLcode sent = curl_easy_perform(curl.get());
  // Only transport errors, such as the 30 second timeout, end here. A 403 is a completed transfer
  // and is returned with its own status, and a redirect is returned without being followed.
  if (sent != CURLE_OK) return Failure(curl_easy_strerror(sent));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  response.set_statuscode(static_cast<int32_t>(status));
  response.set_body(body);
  return response;
}

}  // namespace dockui::browser::testing
