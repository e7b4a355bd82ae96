#include "platform/toolkit/pictures/lottie_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/toolkit/pictures/embedded_pictures.h"
#include "platform/toolkit/pictures/vector_picture.h"

namespace toolkit {
namespace {

constexpr int64_t kPast = kMaxLottieObjects + 1;

int64_t Add(int64_t a, int64_t b) { return std::min(a + b, kPast); }

int64_t Times(int64_t a, double copies) {
  if (!(copies > 0) || a == 0) return 0;
  return double(a) * copies >= double(kPast) ? kPast : int64_t(double(a) * copies);
}

[[noreturn]] void DoesNotParse() { throw PictureDecodeException("Lottie: the document does not parse"); }

[[noreturn]] void TooDeep() {
  throw PictureDecodeException("Lottie: the document nests deeper than " + std::to_string(kMaxLottieNesting) +
                               " levels");
}

// Where a value is in the document, as far as the library's model goes: a
// field read here, or a value of no interest (kOther), only skipped over for
// its nesting.
enum class Role : uint8_t { kOther, kField, kRoot, kAssets, kAsset, kLayers, kLayer, kShapes, kShape, kCopies };

Role MemberRole(Role object, std::string_view key) {
  switch (object) {
    case Role::kRoot:
      return key == "assets" ? Role::kAssets : key == "layers" ? Role::kLayers : Role::kOther;
    case Role::kAsset:
      return key == "layers" ? Role::kLayers : key == "id" || key == "p" || key == "e" ? Role::kField : Role::kOther;
    case Role::kLayer:
      return key == "shapes" ? Role::kShapes : key == "refId" ? Role::kField : Role::kOther;
    case Role::kShape:
      // "c" is a repeater's copies (read once the shape is known to be one)
      // and the colour of fills and strokes, skipped.
      return key == "it" ? Role::kShapes : key == "ty" ? Role::kField : Role::kOther;
    case Role::kCopies:
      return Role::kCopies;
    default:
      return Role::kOther;
  }
}

Role ElementRole(Role array) {
  switch (array) {
    case Role::kAssets:
      return Role::kAsset;
    case Role::kLayers:
      return Role::kLayer;
    case Role::kShapes:
      return Role::kShape;
    case Role::kCopies:
      return Role::kCopies;
    default:
      return Role::kOther;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// A string's text between its quotes, already checked to be well formed.
std::string Unescaped(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    const char c = raw[++i];
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto hex4 = [&](size_t at) {
          uint32_t code = 0;
          for (size_t k = 0; k < 4; ++k) code = code << 4 | uint32_t(HexValue(raw[at + k]));
          return code;
        };
        uint32_t code = hex4(i + 1);
        i += 4;
        if (code >= 0xD800 && code < 0xDC00 && i + 6 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
          const uint32_t low = hex4(i + 3);
          if (low >= 0xDC00 && low < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, code);
        break;
      }
      default: out += c; break;  // " \ /
    }
  }
  return out;
}

// The layer lists of the document or of one precomposition (the assets of
// one id together).
struct Owner {
  int64_t objects = 0;                             // the layers and their shapes
  std::vector<std::string> shown;                  // a precomposition per showing layer
  int levels = 0;                                  // the lists' own levels
  std::vector<std::pair<int, std::string>> refs;  // in the lists: the level of the object (the list at 1)
};

// What a value tells its container.
struct Value {
  int levels = 0;  // 0 for a scalar
  enum Kind : uint8_t { kScalar, kString, kNumber, kTrue, kStructured } kind = kScalar;
  bool escaped = false;
  bool items = false;  // a shape with items
  int64_t objects = 0;
  double copies = 0;       // the most copies a repeater's "c" asks for
  std::string_view token;  // a string's text between its quotes, a number
  std::string_view type;   // a shape's type ("gr", "rp", ...), as written
  bool typeEscaped = false;

  std::string text() const { return escaped ? Unescaped(token) : std::string(token); }
  bool typeIs(std::string_view word) const { return typeEscaped ? Unescaped(type) == word : type == word; }
  double number() const {
    const std::string digits(token.substr(0, 64));
    const double value = std::strtod(digits.c_str(), nullptr);
    return std::isfinite(value) ? value : double(kPast);
  }
};

bool NumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text) {}

  void run() {
    skipSpace();
    (void)value(Role::kRoot, 1, {}, nullptr, 0);
    skipSpace();
    if (at_ != text_.size()) DoesNotParse();
    for (const auto& [level, id] : refs_) {
      if (!levelsOf(id, level)) TooDeep();
    }
    if (objectsOf(top_) > kMaxLottieObjects) {
      throw PictureDecodeException("Lottie: the document would build more than " + std::to_string(kMaxLottieObjects) +
                                   " layers and shapes");
    }
  }

 private:
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skipSpace() {
    while (at_ < text_.size() && Space(text_[at_])) ++at_;
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void expect(char c) {
    skipSpace();
    if (peek() != c) DoesNotParse();
    ++at_;
  }

  // A string from its opening quote: its text, checked, and whether it holds escapes.
  void string(Value& v) {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + at_ + 1;
    const char* const from = p;
    bool escaped = false;
    while (true) {
      if (p >= end) DoesNotParse();
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') break;
      if (c < 0x20) DoesNotParse();
      if (c == '\\') {
        escaped = true;
        if (++p >= end) DoesNotParse();
        if (*p == 'u') {
          for (int k = 1; k <= 4; ++k) {
            if (p + k >= end || HexValue(p[k]) < 0) DoesNotParse();
          }
          p += 4;
        } else if (std::string_view("\"\\/bfnrt").find(*p) == std::string_view::npos) {
          DoesNotParse();
        }
      }
      ++p;
    }
    v.kind = Value::kString;
    v.token = std::string_view(from, size_t(p - from));
    v.escaped = escaped;
    at_ = size_t(p + 1 - begin);
  }

  void literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) DoesNotParse();
    at_ += word.size();
  }

  // `level` is the level of the value when it is an object or array (the
  // document's at 1); `key` the member it is the value of; `owner` the layer
  // lists it is in, whose list is at `listLevel`.
  Value value(Role role, int level, std::string_view key, Owner* owner, int listLevel) {
    Value v;
    skipSpace();
    const char first = peek();
    if (role == Role::kOther || (role == Role::kField && (first == '{' || first == '['))) {
      v.levels = skip(level);
      return v;
    }
    switch (first) {
      case '{':
        object(v, role, level, owner, listLevel);
        break;
      case '[':
        array(v, role, level, key, owner, listLevel);
        break;
      case '"':
        string(v);
        break;
      case 't':
        literal("true");
        v.kind = Value::kTrue;
        break;
      case 'f':
        literal("false");
        break;
      case 'n':
        literal("null");
        break;
      default: {
        const size_t from = at_;
        while (at_ < text_.size() && NumberCharacter(text_[at_])) ++at_;
        if (at_ == from) DoesNotParse();
        v.kind = Value::kNumber;
        v.token = text_.substr(from, at_ - from);
        // A repeater's copies: its value, or a keyframe's start or end value.
        if (role == Role::kCopies && (key == "c" || key == "k" || key == "s" || key == "e")) v.copies = v.number();
      }
    }
    return v;
  }

  // Skips a value of no interest: its levels (0 for a scalar), its brackets
  // matched and its strings skipped; what else it holds is left to the
  // library to judge.
  int skip(int level) {
    const char first = peek();
    if (first == '"') {
      Value ignored;
      string(ignored);
      return 0;
    }
    if (first != '{' && first != '[') {
      const size_t from = at_;
      while (at_ < text_.size() && !Space(text_[at_]) && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']') {
        ++at_;
      }
      if (at_ == from) DoesNotParse();
      return 0;
    }
    // Brackets are counted, not matched (the library refuses a document
    // whose brackets do not match), from the bitmaps of brackets outside
    // strings made once for the whole text.
    if (opens_.empty()) MapBrackets();
    const size_t blocks = opens_.size();
    size_t block = at_ / 64;
    uint64_t brackets = (opens_[block] | closes_[block]) & (~uint64_t{0} << (at_ % 64));
    int depth = 0, most = 0;
    while (true) {
      while (brackets == 0) {
        if (++block >= blocks) DoesNotParse();
        brackets = opens_[block] | closes_[block];
      }
      const int bit = __builtin_ctzll(brackets);
      brackets &= brackets - 1;
      // Without a branch on the kind of bracket, which no predictor guesses.
      depth += int((opens_[block] >> bit) & 1) * 2 - 1;
      most = std::max(most, depth);
      if (depth == 0) {
        at_ = block * 64 + size_t(bit) + 1;
        break;
      }
    }
    if (level + most - 1 > kMaxLottieNesting) TooDeep();
    return most;
  }

  // A bit per byte of the text, 64 to a word, for the brackets outside
  // strings: the quotes and brackets of 64 bytes compared at once where the
  // processor can, and a string's extent from the parity of the quotes
  // before (byte by byte where a backslash may escape one).
  void MapBrackets() {
    const size_t size = text_.size(), blocks = size / 64 + 1;
    opens_.assign(blocks, 0);
    closes_.assign(blocks, 0);
    bool inString = false, escape = false;
    for (size_t block = 0; block < blocks; ++block) {
      const char* p = text_.data() + block * 64;
      const size_t length = std::min<size_t>(64, size - block * 64);
#if defined(__SSE2__)
      if (length == 64 && !escape) {
        const Block bits = Classify(p);
        if (bits.backslashes == 0) {
          uint64_t inside = bits.quotes;
          for (int shift = 1; shift < 64; shift <<= 1) inside ^= inside << shift;
          if (inString) inside = ~inside;
          inString = (inside >> 63) != 0;
          opens_[block] = bits.opens & ~inside;
          closes_[block] = bits.closes & ~inside;
          continue;
        }
      }
#endif
      for (size_t i = 0; i < length; ++i) {
        const char c = p[i];
        if (inString) {
          if (escape) {
            escape = false;
          } else if (c == '\\') {
            escape = true;
          } else if (c == '"') {
            inString = false;
          }
        } else if (c == '"') {
          inString = true;
        } else if (c == '{' || c == '[') {
          opens_[block] |= uint64_t{1} << i;
        } else if (c == '}' || c == ']') {
          closes_[block] |= uint64_t{1} << i;
        }
      }
    }
  }

#if defined(__SSE2__)
  // The quotes, backslashes and brackets of 64 bytes, a bit per byte.
  struct Block {
    uint64_t quotes = 0, backslashes = 0, opens = 0, closes = 0;
  };
  static Block Classify(const char* p) {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('['), close = _mm_set1_epi8(']');
    const __m128i fold = _mm_set1_epi8(0x20);  // '{' and '}' are '[' and ']' with this bit set
    Block block;
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      const __m128i folded = _mm_andnot_si128(fold, bytes);
      auto bits = [&](__m128i equal) { return uint64_t(uint16_t(_mm_movemask_epi8(equal))) << (16 * part); };
      block.quotes |= bits(_mm_cmpeq_epi8(bytes, quote));
      block.backslashes |= bits(_mm_cmpeq_epi8(bytes, backslash));
      block.opens |= bits(_mm_cmpeq_epi8(folded, open));
      block.closes |= bits(_mm_cmpeq_epi8(folded, close));
    }
    return block;
  }
#endif

  void object(Value& v, Role role, int level, Owner* owner, int listLevel) {
    if (level > kMaxLottieNesting) TooDeep();
    ++at_;
    v.kind = Value::kStructured;
    Owner asset;
    std::string unescaped;
    std::optional<size_t> copiesAt;
    std::optional<std::string> id, ref, picture;
    bool embedded = false;
    int64_t shapes = 0;
    int below = 0;
    skipSpace();
    if (peek() == '}') {
      ++at_;
    } else {
      while (true) {
        skipSpace();
        if (peek() != '"') DoesNotParse();
        Value name;
        string(name);
        if (name.escaped) unescaped = Unescaped(name.token);
        const std::string_view key = name.escaped ? std::string_view(unescaped) : name.token;
        expect(':');
        Owner* inner = owner;
        int innerList = listLevel;
        if (key == "layers" && role == Role::kAsset) {
          inner = &asset;
          innerList = level + 1;
        } else if (key == "layers" && role == Role::kRoot) {
          inner = &top_;
          innerList = 0;  // the document's own levels are counted where they are
        }
        if (role == Role::kShape && key == "c") {
          skipSpace();
          copiesAt = at_;
        }
        const Value member = value(MemberRole(role, key), level + 1, key, inner, innerList);
        below = std::max(below, member.levels);
        v.copies = std::max(v.copies, member.copies);
        switch (role) {
          case Role::kShape:
            if (key == "ty" && member.kind == Value::kString) {
              v.type = member.token;
              v.typeEscaped = member.escaped;
            }
            if (key == "it") {
              v.items = true;
              v.objects = member.objects;
            }
            break;
          case Role::kLayer:
            if (key == "shapes") shapes = member.objects;
            if (key == "refId" && member.kind == Value::kString) ref = member.text();
            break;
          case Role::kAsset:
            if (key == "id" && member.kind == Value::kString) id = member.text();
            if (key == "layers") asset.levels = std::max(asset.levels, member.levels);
            if (key == "p" && member.kind == Value::kString) picture = member.text();
            if (key == "e") embedded = member.kind == Value::kTrue || (member.kind == Value::kNumber && member.number() != 0);
            break;
          default:
            break;
        }
        skipSpace();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        if (peek() != '}') DoesNotParse();
        ++at_;
        break;
      }
    }
    v.levels = 1 + below;
    if (copiesAt && v.typeIs("rp")) {
      const size_t after = at_;
      at_ = *copiesAt;
      v.copies = value(Role::kCopies, level + 1, "c", nullptr, 0).copies;
      at_ = after;
    }
    if (ref) {
      refs_.emplace_back(level, *ref);
      if (owner && listLevel > 0) owner->refs.emplace_back(level - listLevel + 1, *ref);
    }
    if (role == Role::kLayer && owner) {
      owner->objects = Add(owner->objects, Add(1, shapes));
      if (ref) owner->shown.push_back(*ref);
    }
    if (role == Role::kAsset) {
      if (id) {
        Owner& known = owners_[*id];
        known.objects = Add(known.objects, asset.objects);
        known.levels = std::max(known.levels, asset.levels);
        known.shown.insert(known.shown.end(), asset.shown.begin(), asset.shown.end());
        known.refs.insert(known.refs.end(), asset.refs.begin(), asset.refs.end());
      }
      // The library decodes the base64 text after the first comma.
      if (picture && (embedded || picture->rfind("data:", 0) == 0)) {
        const size_t comma = picture->find(',');
        const std::string_view data = std::string_view(*picture).substr(comma == std::string::npos ? 0 : comma + 1);
        const std::vector<uint8_t> bytes =
            Base64Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        if (!bytes.empty()) CheckEmbeddedPicture(bytes, "Lottie");
      }
    }
  }

  void array(Value& v, Role role, int level, std::string_view key, Owner* owner, int listLevel) {
    if (level > kMaxLottieNesting) TooDeep();
    ++at_;
    v.kind = Value::kStructured;
    const Role element = ElementRole(role);
    int below = 0;
    int64_t objects = 0;
    skipSpace();
    if (peek() == ']') {
      ++at_;
    } else {
      while (true) {
        const Value item = value(element, level + 1, key, owner, listLevel);
        below = std::max(below, item.levels);
        v.copies = std::max(v.copies, item.copies);
        // A repeater repeats what comes before it in its list.
        if (role == Role::kShapes && item.kind == Value::kStructured) {
          if (item.typeIs("rp")) {
            objects = Add(Times(objects, item.copies), 1);
          } else if (item.items && item.typeIs("gr")) {
            objects = Add(objects, Add(1, item.objects));
          } else {
            objects = Add(objects, 1);
          }
        }
        skipSpace();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        if (peek() != ']') DoesNotParse();
        ++at_;
        break;
      }
    }
    v.levels = 1 + below;
    v.objects = objects;
  }

  // The levels of the layers of precomposition `id` (none for an unknown id
  // or an image) shown by an object at `level`; none when that passes the
  // bound or the precomposition shows itself.
  std::optional<int> levelsOf(const std::string& id, int level) {
    auto owner = owners_.find(id);
    if (owner == owners_.end()) return 0;
    auto [known, added] = levels_.try_emplace(id, kInProgress);
    if (!added) {
      if (known->second == kInProgress || level + known->second > kMaxLottieNesting) return std::nullopt;
      return known->second;
    }
    int most = owner->second.levels;
    if (level + most > kMaxLottieNesting) return std::nullopt;
    for (const auto& [at, target] : owner->second.refs) {
      const std::optional<int> inner = levelsOf(target, level + at);
      if (!inner || level + at + *inner > kMaxLottieNesting) return std::nullopt;
      most = std::max(most, at + *inner);
    }
    levels_[id] = most;
    return most;
  }

  // What the library builds for `owner`'s layers, each precomposition once
  // per showing.
  int64_t objectsOf(const Owner& owner) {
    int64_t count = owner.objects;
    for (const std::string& id : owner.shown) {
      if (count >= kPast) break;
      auto known = objects_.find(id);
      if (known == objects_.end()) {
        auto shown = owners_.find(id);
        objects_[id] = kPast;  // shown inside itself: refused as too deep before this
        const int64_t objects = shown == owners_.end() ? 0 : objectsOf(shown->second);
        known = objects_.insert_or_assign(id, objects).first;
      }
      count = Add(count, known->second);
    }
    return count;
  }

  static constexpr int kInProgress = -1;
  std::string_view text_;
  std::vector<uint64_t> opens_, closes_;  // MapBrackets()
  size_t at_ = 0;
  Owner top_;
  std::unordered_map<std::string, Owner> owners_;
  std::vector<std::pair<int, std::string>> refs_;  // every layer's "refId", by the level of the layer
  std::unordered_map<std::string, int> levels_;
  std::unordered_map<std::string, int64_t> objects_;
};

}  // namespace

void CheckLottieDocument(std::string_view text) { Scan(text).run(); }

}  // namespace toolkit
