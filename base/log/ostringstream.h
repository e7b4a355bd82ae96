// base/log/ostringstream.h
//
// OStringStream: a std::ostream that appends everything written to it to a
// std::string owned by someone else. Cheaper than std::ostringstream when the
// text ends up in an existing string anyway (log records, status messages).
//
// Example:
//   std::string text = "x=";
//   base::OStringStream stream(&text);
//   stream << 42;
//   // text == "x=42"
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace base {
namespace strings_internal {

// The buffer behind OStringStream: appends every character to *target.
class StringAppendBuf : public std::streambuf {
 protected:
  explicit StringAppendBuf(std::string* target) : target_(target) {}

  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) target_->push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    target_->append(s, static_cast<size_t>(n));
    return n;
  }

  std::string* target_;
};

}  // namespace strings_internal

class OStringStream final : private strings_internal::StringAppendBuf, public std::ostream {
 public:
  // Appends to *target, which must outlive the stream.
  explicit OStringStream(std::string* target)
      : strings_internal::StringAppendBuf(target),
        std::ostream(static_cast<strings_internal::StringAppendBuf*>(this)) {}
  OStringStream(const OStringStream&) = delete;
  OStringStream& operator=(const OStringStream&) = delete;

  std::string* str() { return target_; }
  const std::string* str() const { return target_; }
};

}  // namespace base
