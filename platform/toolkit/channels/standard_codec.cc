/*
 * Turns value trees into the channels' bytes and back. A Writer appends to a growing buffer and
 * recurses through lists and maps; a Reader moves an offset through a borrowed buffer and rebuilds
 * the tree the same way, throwing FormatException at the first problem. The public functions
 * create a fresh Writer or Reader, so no state outlives a call. Method calls and envelopes put
 * several values in one buffer, so these must be read in the order they were written, with
 * expectEnd() last.
 */
#include "platform/toolkit/channels/standard_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace toolkit {
namespace {

enum Type : uint8_t {
  kNull = 0x00,
  kTrue = 0x01,
  kFalse = 0x02,
  kInt32 = 0x03,
  kInt64 = 0x04,
  kFloat64 = 0x05,
  kString = 0x06,
  kBytes = 0x07,
  kList = 0x08,
  kMap = 0x09,
};

constexpr uint8_t kEnvelopeSuccess = 0x00;
constexpr uint8_t kEnvelopeError = 0x01;
constexpr uint32_t kMaxSize = 0x7FFFFFFF;

class Writer {
 public:
  Bytes bytes;

  void byte(uint8_t b) { bytes.push_back(b); }
  // Shifting instead of copying memory keeps the order independent of the host: fixed(0x0102, 4)
  // appends 02 01 00 00.
  void fixed(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // The loop body runs before the test so that zero still takes one byte. 300 is written as AC 02:
  // the low seven bits, 0x2C, with the continuation bit, then 2.
  void size(size_t n) {
    if (n > kMaxSize) throw ArgumentError("Value too large for the standard codec", "size");
    do {
      uint8_t b = n & 0x7F;
      n >>= 7;
      byte(n != 0 ? (b | 0x80) : b);
    } while (n != 0);
  }
  void raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }

  void value(const EncodableValue& v) {
    struct Visitor {
      Writer& w;
      void operator()(std::monostate) { w.byte(kNull); }
      void operator()(bool b) { w.byte(b ? kTrue : kFalse); }
      void operator()(int64_t i) {
        if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()) {
          w.byte(kInt32);
          w.fixed(static_cast<uint32_t>(static_cast<int32_t>(i)), 4);
        } else {
          w.byte(kInt64);
          w.fixed(static_cast<uint64_t>(i), 8);
        }
      }
      void operator()(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        w.byte(kFloat64);
        w.fixed(bits, 8);
      }
      void operator()(const std::string& s) {
        w.byte(kString);
        w.size(s.size());
        w.raw(s.data(), s.size());
      }
      void operator()(const Bytes& b) {
        w.byte(kBytes);
        w.size(b.size());
        w.raw(b.data(), b.size());
      }
      void operator()(const EncodableList& list) {
        w.byte(kList);
        w.size(list.size());
        for (const auto& item : list) w.value(item);
      }
      void operator()(const EncodableMap& map) {
        w.byte(kMap);
        w.size(map.size());
        for (const auto& [k, item] : map) {
          w.value(k);
          w.value(item);
        }
      }
    };
    std::visit(Visitor{*this}, v.variant());
  }
};

// Holds a reference to the caller's bytes, which must outlive it. Reads check left() before moving
// offset_, so offset_ stays at or below bytes_.size() and the subtraction in left() cannot wrap.
class Reader {
 public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes), unreserved_(bytes.size()) {}

  // Every rejection of bad bytes goes through here.
  [[noreturn]] void fail(const std::string& what) const {
    throw FormatException("Malformed standard codec data: " + what + " at offset " +
                          std::to_string(offset_));
  }
  size_t left() const { return bytes_.size() - offset_; }
  bool atEnd() const { return offset_ == bytes_.size(); }
  void expectEnd() const {
    if (!atEnd()) fail(std::to_string(left()) + " trailing bytes");
  }

  uint8_t byte(const char* what) {
    if (left() < 1) fail(std::string("truncated ") + what);
    return bytes_[offset_++];
  }
  uint64_t fixed(int width, const char* what) {
    // Checked before offset_ moves, so the error names the first payload byte: 03 01 02 fails at
    // offset 1.
    if (left() < static_cast<size_t>(width)) fail(std::string("truncated ") + what);
    uint64_t v = 0;
    // Widened before the shift, because a byte promoted to int could not be shifted by up to 56
    // bits.
    for (int i = 0; i < width; ++i) v |= uint64_t{bytes_[offset_ + i]} << (8 * i);
    offset_ += width;
    return v;
  }
  // A size that must also fit in the bytes left, at `minBytesEach` per item.
  size_t size(const char* what, size_t minBytesEach) {
    uint64_t n = 0;
    for (int i = 0;; ++i) {
      // i counts the bytes already read, so a sixth byte is refused unread and the shift never
      // exceeds 28.
      if (i == 5) fail(std::string("size of ") + what + " longer than 5 bytes");
      uint8_t b = byte("size");
      n |= uint64_t{b & 0x7Fu} << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    if (n > kMaxSize) fail(std::string("size of ") + what + " too large");
    // Dividing avoids an overflowing product. With 5 bytes left, a map may declare at most 5 / 2 =
    // 2 pairs.
    if (n > left() / minBytesEach) fail(std::string("truncated ") + what);
    return static_cast<size_t>(n);
  }

  // How many of `n` declared elements a list or map reserves room for before
  // reading them. Every element of the message, at any depth, takes at least
  // its own type byte, so a well-formed message never declares more elements
  // in all than it has bytes: each reservation takes its elements from that
  // one allowance and is cut to what is left of it. A list nested in another
  // therefore cannot reserve again the bytes its outer list already counted
  // on, and a message whose declared counts outrun it decodes (or fails) with
  // vectors that grow as their elements arrive.
  size_t reservable(size_t n, size_t elementsEach) {
    // With 10 left in the allowance, a map of 7 pairs gets min(7, 10 / 2) = 5 and leaves 0. Since
    // granted * elementsEach never exceeds unreserved_, the subtraction cannot wrap.
    const size_t granted = std::min(n, unreserved_ / elementsEach);
    unreserved_ -= granted * elementsEach;
    return granted;
  }

  // Reads one value of any kind and leaves offset_ just after it. The outermost value has depth 0
  // and elements are one deeper than their container, so 64 nested lists may still hold a scalar
  // at depth 64, while the element of a 65th list is refused.
  EncodableValue value(int depth) {
    if (depth > StandardMessageCodec::kMaxDepth) fail("nesting deeper than 64");
    size_t at = offset_;
    uint8_t type = byte("value");
    switch (type) {
      case kNull: return EncodableValue();
      case kTrue: return EncodableValue(true);
      case kFalse: return EncodableValue(false);
      // The cast to int32_t restores the sign before widening; without it FF FF FF FF would decode
      // as 4294967295 instead of -1.
      case kInt32: return EncodableValue(int64_t{static_cast<int32_t>(fixed(4, "int32"))});
      case kInt64: return EncodableValue(static_cast<int64_t>(fixed(8, "int64")));
      case kFloat64: {
        uint64_t bits = fixed(8, "float64");
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return EncodableValue(d);
      }
      case kString: {
        size_t n = size("string", 1);
        // size() has already established that n bytes remain. The bytes are not tested for being
        // valid UTF-8.
        std::string s(reinterpret_cast<const char*>(bytes_.data() + offset_), n);
        offset_ += n;
        return EncodableValue(std::move(s));
      }
      case kBytes: {
        size_t n = size("byte array", 1);
        Bytes b(bytes_.begin() + offset_, bytes_.begin() + offset_ + n);
        offset_ += n;
        return EncodableValue(std::move(b));
      }
      case kList: {
        size_t n = size("list", 1);
        EncodableList list;
        list.reserve(reservable(n, 1));
        for (size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
        return EncodableValue(std::move(list));
      }
      case kMap: {
        size_t n = size("map", 2);
        EncodableMap map;
        map.reserve(reservable(n, 2));
        for (size_t i = 0; i < n; ++i) {
          // The key is read in its own statement because function arguments are evaluated in no
          // fixed order, and the value could otherwise take the key's bytes.
          EncodableValue key = value(depth + 1);
          map.emplace_back(std::move(key), value(depth + 1));
        }
        return EncodableValue(std::move(map));
      }
      default:
        // Steps back so the error points at the type byte, not past it.
        offset_ = at;
        fail("unknown type byte " + std::to_string(type));
    }
  }

 private:
  const Bytes& bytes_;
  size_t offset_ = 0;
  // Elements that reservations may still make room for (see reservable()).
  size_t unreserved_;
};

}  // namespace

Bytes StandardMessageCodec::encodeValue(const EncodableValue& value) {
  Writer w;
  w.value(value);
  // bytes is a member and not a local variable, so without std::move the return would copy it.
  return std::move(w.bytes);
}

EncodableValue StandardMessageCodec::decodeValue(const Bytes& bytes) {
  Reader r(bytes);
  EncodableValue v = r.value(0);
  r.expectEnd();
  return v;
}

std::optional<Bytes> StandardMessageCodec::encode(const EncodableValue& value) {
  // Differs from encodeValue(), which writes null as the single byte 00; decode() turns both forms
  // back into null.
  if (value.isNull()) return std::nullopt;
  return encodeValue(value);
}

EncodableValue StandardMessageCodec::decode(const std::optional<Bytes>& bytes) {
  if (!bytes) return EncodableValue();
  return decodeValue(*bytes);
}

Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  Writer w;
  w.value(EncodableValue(call.method));
  w.value(call.arguments);
  return std::move(w.bytes);
}

// One Reader serves both values, so the second starts where the first ended and they share one
// reservation allowance. Arguments are mandatory on the wire: a call without them must carry a
// null.
MethodCall StandardMethodCodec::decodeMethodCall(const Bytes& bytes) {
  Reader r(bytes);
  EncodableValue method = r.value(0);
  if (!method.is<std::string>()) r.fail("method name is not a string");
  EncodableValue arguments = r.value(0);
  r.expectEnd();
  return MethodCall{method.as<std::string>(), std::move(arguments)};
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
  Writer w;
  w.byte(kEnvelopeSuccess);
  w.value(result);
  return std::move(w.bytes);
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                               const std::optional<std::string>& message,
                                               const EncodableValue& details) {
  Writer w;
  w.byte(kEnvelopeError);
  w.value(EncodableValue(code));
  // An absent message is written as null instead of being skipped, since the decoder reads code,
  // message and details by position.
  w.value(message ? EncodableValue(*message) : EncodableValue());
  w.value(details);
  return std::move(w.bytes);
}

MethodEnvelope StandardMethodCodec::decodeEnvelope(const Bytes& bytes) {
  Reader r(bytes);
  MethodEnvelope out;
  uint8_t kind = r.byte("envelope");
  if (kind == kEnvelopeSuccess) {
    out.result = r.value(0);
  } else if (kind == kEnvelopeError) {
    EncodableValue code = r.value(0);
    if (!code.is<std::string>()) r.fail("error code is not a string");
    EncodableValue message = r.value(0);
    if (!message.isNull() && !message.is<std::string>()) r.fail("error message is not a string");
    out.success = false;
    out.code = code.as<std::string>();
    if (!message.isNull()) out.message = message.as<std::string>();
    out.details = r.value(0);
  } else {
    r.fail("unknown envelope kind " + std::to_string(kind));
  }
  r.expectEnd();
  return out;
}

// The base is initialized first and takes its own copy of the text before message is moved into
// errorMessage_. An absent message gives the base an empty text but stays absent here.
PlatformException::PlatformException(std::string code, std::optional<std::string> message,
                                     EncodableValue details)
    : Error(ErrorKind::kOther, message.value_or("")),
      code_(std::move(code)),
      errorMessage_(std::move(message)),
      details_(std::move(details)) {}

std::string PlatformException::toString() const {
  return "PlatformException(" + code_ + ", " + errorMessage_.value_or("null") + ", " +
         details_.toString() + ")";
}

}  // namespace toolkit
