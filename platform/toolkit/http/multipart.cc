#include "platform/toolkit/http/multipart.h"

#include <random>

namespace toolkit {

namespace {

std::string EscapeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string RandomBoundary() {
  static constexpr char kAlphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  std::string boundary = "form-boundary-";
  for (int i = 0; i < 32; ++i) boundary += kAlphabet[pick(device)];
  return boundary;
}

Future<HttpClientResponse> Send(HttpClient* client, std::string method, Uri uri, HttpHeaders headers,
                                MultipartRequest::Encoded encoded) {
  HttpClientRequest request = co_await client->openUrl(method, uri);
  for (const auto& [name, value] : headers.entries()) request.headers().add(name, value);
  request.headers().add("Content-Type", encoded.contentType);
  request.write(encoded.body);
  co_return co_await request.close();
}

}  // namespace

MultipartRequest::Encoded MultipartRequest::encode() const {
  for (;;) {
    std::string boundary = RandomBoundary();
    std::string body;
    for (const auto& [name, value] : fields) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + EscapeName(name) +
              "\"\r\n\r\n" + value + "\r\n";
    }
    for (const auto& file : files) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
              EscapeName(file.field) + "\"; filename=\"" + EscapeName(file.filename) +
              "\"\r\nContent-Type: " +
              (file.contentType.empty() ? "application/octet-stream" : file.contentType) +
              "\r\n\r\n";
      body.append(file.bytes.begin(), file.bytes.end());
      body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    // The boundary must not occur in any content; with 32 random characters a
    // second draw is practically never needed. Counting the occurrences of
    // "--boundary" tells: one per part plus the closing one.
    size_t expected = fields.size() + files.size() + 1;
    size_t found = 0;
    for (size_t pos = body.find(boundary); pos != std::string::npos;
         pos = body.find(boundary, pos + 1)) {
      ++found;
    }
    if (found == expected) {
      return Encoded{"multipart/form-data; boundary=" + boundary, std::move(body)};
    }
  }
}

Future<HttpClientResponse> MultipartRequest::send(HttpClient& client) const {
  for (const auto& file : files) {
    if (file.contentType.find_first_of("\r\n") != std::string::npos) {
      return Future<HttpClientResponse>::Failed(
          ArgumentError("Content type contains CR or LF", "contentType", file.contentType));
    }
  }
  return Send(&client, method, uri, headers, encode());
}

}  // namespace toolkit
