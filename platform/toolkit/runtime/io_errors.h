// platform/toolkit/runtime/io_errors.h
//
// Exceptions of network I/O: conditions a caller may expect and handle (they
// are never programming errors). Each message names the URI concerned.
//   SocketException     connecting, sending or receiving failed (refused,
//                       reset, unreachable); osError() is the OS error number
//   HandshakeException  the TLS handshake or the peer's certificate failed
//   HttpException       the HTTP exchange failed: protocol errors, redirect
//                       rules, a body too large or shorter than announced, a
//                       closed client
// Time-outs are TimeoutExceptions.
#pragma once

#include <string>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

class SocketException : public Error {
 public:
  explicit SocketException(std::string message, int osError = 0)
      : Error(ErrorKind::kOther, std::move(message)), osError_(osError) {}
  int osError() const { return osError_; }
  std::string typeName() const override { return "SocketException"; }

 private:
  int osError_;
};

class HandshakeException : public Error {
 public:
  explicit HandshakeException(std::string message) : Error(ErrorKind::kOther, std::move(message)) {}
  std::string typeName() const override { return "HandshakeException"; }
};

class HttpException : public Error {
 public:
  explicit HttpException(std::string message) : Error(ErrorKind::kOther, std::move(message)) {}
  std::string typeName() const override { return "HttpException"; }
};

}  // namespace toolkit
