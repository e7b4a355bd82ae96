// platform/toolkit/http/multipart.h
//
// A multipart/form-data request (fields in order, then file parts), encoded
// by us with a random boundary that does not occur in the content; '"', CR and
// LF in field and file names are percent-encoded. Sent through an HttpClient,
// its response streams as any other.
//
// Example:
//   toolkit::MultipartRequest upload("POST", toolkit::Uri::Parse(url));
//   upload.fields.emplace_back("product", "dock");
//   upload.files.push_back({"log", "log.txt", "text/plain", bytes});
//   auto response = co_await upload.send(client);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/http/http_client.h"

namespace toolkit {

struct MultipartFile {
  std::string field;
  std::string filename;
  std::string contentType;  // "application/octet-stream" when empty
  std::vector<uint8_t> bytes;
};

class MultipartRequest {
 public:
  MultipartRequest(std::string method, Uri uri) : method(std::move(method)), uri(std::move(uri)) {}

  std::string method;
  Uri uri;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<MultipartFile> files;
  HttpHeaders headers;  // sent besides the content type

  struct Encoded {
    std::string contentType;  // with the boundary
    std::string body;
  };
  Encoded encode() const;
  // Sends the request through `client`, which must outlive the returned future.
  Future<HttpClientResponse> send(HttpClient& client) const;
};

}  // namespace toolkit
