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

// The skips count brackets by population counts and take bits one at a
// time, for which the x86 baseline lacks instructions: there they are built
// for the baseline and for processors that have them, and the loader picks
// the build the processor runs. Under ThreadSanitizer the loader's pick runs
// before the sanitizer has started and ends the process, so that build keeps
// the baseline's alone.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LOTTIE_CHECK_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(SYS_THREAD_SANITIZER)
#define LOTTIE_CHECK_THREAD_SANITIZER 1
#endif
#if defined(__x86_64__) && !defined(__POPCNT__) && !defined(LOTTIE_CHECK_THREAD_SANITIZER)
#define SKIP_CLONES [[gnu::target_clones("arch=haswell", "popcnt", "default")]]
#else
#define SKIP_CLONES [[gnu::noinline]]
#endif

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

// The member names the model reads, told apart once per member.
enum class Key : uint8_t { kOther, kAssets, kLayers, kId, kP, kE, kShapes, kRefId, kIt, kTy, kC, kK, kS };
constexpr int kRoles = int(Role::kCopies) + 1, kKeys = int(Key::kS) + 1;

// Without a jump table, whose jumps the predictor rarely guesses: the names
// of one and two letters by table and by value, the longer ones compared
// whole.
struct Letters {
  Key of[256] = {};
  constexpr Letters() {
    of[uint8_t('p')] = Key::kP;
    of[uint8_t('e')] = Key::kE;
    of[uint8_t('c')] = Key::kC;
    of[uint8_t('k')] = Key::kK;
    of[uint8_t('s')] = Key::kS;
  }
};
constexpr Letters kLetters;

Key KeyOf(std::string_view key) {
  const size_t size = key.size();
  if (size == 1) return kLetters.of[uint8_t(key[0])];
  if (size == 2) {
    const unsigned pair = unsigned(uint8_t(key[0])) << 8 | uint8_t(key[1]);
    Key found = Key::kOther;
    found = pair == ('i' << 8 | 'd') ? Key::kId : found;
    found = pair == ('i' << 8 | 't') ? Key::kIt : found;
    found = pair == ('t' << 8 | 'y') ? Key::kTy : found;
    return found;
  }
  if (size == 5) return key == "refId" ? Key::kRefId : Key::kOther;
  if (size == 6) {
    return key == "assets" ? Key::kAssets : key == "layers" ? Key::kLayers : key == "shapes" ? Key::kShapes : Key::kOther;
  }
  return Key::kOther;
}

// The role of a member by the role of its object, looked up without a
// branch.
struct MemberRoles {
  Role of[kRoles][kKeys] = {};  // kOther where unset
  constexpr MemberRoles() {
    auto set = [&](Role object, Key key, Role member) { of[int(object)][int(key)] = member; };
    set(Role::kRoot, Key::kAssets, Role::kAssets);
    set(Role::kRoot, Key::kLayers, Role::kLayers);
    set(Role::kAsset, Key::kLayers, Role::kLayers);
    set(Role::kAsset, Key::kId, Role::kField);
    set(Role::kAsset, Key::kP, Role::kField);
    set(Role::kAsset, Key::kE, Role::kField);
    set(Role::kLayer, Key::kShapes, Role::kShapes);
    set(Role::kLayer, Key::kRefId, Role::kField);
    // "c" is a repeater's copies (read once the shape is known to be one)
    // and the colour of fills and strokes, skipped.
    set(Role::kShape, Key::kIt, Role::kShapes);
    set(Role::kShape, Key::kTy, Role::kField);
    for (int key = 0; key < kKeys; ++key) set(Role::kCopies, Key(key), Role::kCopies);
  }
};
constexpr MemberRoles kMemberRoles;

Role MemberRole(Role object, Key key) { return kMemberRoles.of[int(object)][int(key)]; }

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
    value(Role::kRoot, 1, Key::kOther, nullptr, 0);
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
  // The hot paths keep their place in a local variable, which the
  // processor need not store and reload between steps as it does a member.
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static size_t SpaceEnd(std::string_view text, size_t at) {
    while (at < text.size() && Space(text[at])) ++at;
    return at;
  }
  static char At(std::string_view text, size_t at) { return at < text.size() ? text[at] : '\0'; }
  // After a member or element: past the comma before the next one, or past
  // the `close` that ends its object or array.
  struct Next {
    size_t at;
    bool more;
  };
  static Next NextAt(std::string_view text, size_t at, char close) {
    at = SpaceEnd(text, at);
    const char next = At(text, at);
    if (next != ',' && next != close) DoesNotParse();
    return {at + 1, next == ','};
  }
  void skipSpace() { at_ = SpaceEnd(text_, at_); }
  char peek() const { return At(text_, at_); }
  void expect(char c) {
    skipSpace();
    if (peek() != c) DoesNotParse();
    ++at_;
  }

  // A string from its opening quote at `at`: its text, checked, whether it
  // holds escapes, and where it ends (after its closing quote).
  struct Text {
    std::string_view token;
    bool escaped;
    size_t end;
  };
  [[gnu::always_inline]] static Text StringAt(std::string_view text, size_t at) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + at + 1;
    const char* const from = p;
    bool escaped = false;
#if defined(__SSE2__)
    // Most strings end at the first quote, backslash or control character
    // of the 16 bytes from their start.
    if (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i stop =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                       _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes));
      const unsigned stops = unsigned(_mm_movemask_epi8(stop));
      if (stops != 0 && p[__builtin_ctz(stops)] == '"') {
        const char* const quote = p + __builtin_ctz(stops);
        return {std::string_view(from, size_t(quote - from)), false, size_t(quote + 1 - begin)};
      }
    }
#endif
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
    return {std::string_view(from, size_t(p - from)), escaped, size_t(p + 1 - begin)};
  }

  void string(Value& v) {
    const Text string = StringAt(text_, at_);
    v.kind = Value::kString;
    v.token = string.token;
    v.escaped = string.escaped;
    at_ = string.end;
  }

  void literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) DoesNotParse();
    at_ += word.size();
  }

  // `level` is the level of the value when it is an object or array (the
  // document's at 1); `key` the member it is the value of; `owner` the layer
  // lists it is in, whose list is at `listLevel`.
  Value value(Role role, int level, Key key, Owner* owner, int listLevel) {
    Value v;
    skipSpace();
    const char first = peek();
    if (role == Role::kOther || (role == Role::kField && (first == '{' || first == '['))) {
      // Levels count only in a precomposition's layers (see levelsOf());
      // elsewhere only the bound on nesting does.
      v.levels = skip(level, owner != nullptr && listLevel > 0);
      return v;
    }
    switch (first) {
      case '{':
        if (role == Role::kShape && plainShape(v, level, owner != nullptr && listLevel > 0)) break;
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
        if (role == Role::kCopies && (key == Key::kC || key == Key::kK || key == Key::kS || key == Key::kE)) {
          v.copies = v.number();
        }
      }
    }
    return v;
  }

  // Skips a value of no interest: its levels (0 for a scalar; when `levels`
  // is false, a bound on them that is only checked against the nesting
  // bound), its brackets matched and its strings skipped; what else it holds
  // is left to the library to judge.
  int skip(int level, bool levels) {
    const Skipped skipped = skipAt(at_, level, levels);
    at_ = skipped.end;
    return skipped.levels;
  }

  struct Skipped {
    size_t end;  // after the value
    int levels;
  };
  [[gnu::always_inline]] Skipped skipAt(size_t at, int level, bool levels) {
    const std::string_view text = text_;
    const char first = At(text, at);
    if (first == '"') return {StringAt(text, at).end, 0};
    if (first != '{' && first != '[') {
      const size_t from = at;
      while (at < text.size() && !Space(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
      if (at == from) DoesNotParse();
      return {at, 0};
    }
    return skipBrackets(at, level, levels);
  }

  // The same for an object or array.
  SKIP_CLONES Skipped skipBrackets(size_t at, int level, bool levels) {
    // Brackets are counted, not matched (the library refuses a document
    // whose brackets do not match), from the bitmaps of brackets outside
    // strings made once for the whole text.
    if (opens_.empty()) MapBrackets();
    if (!levels) {
      // The opening brackets bound the levels: only where that bound passes
      // the nesting bound are the levels followed bracket by bracket.
      const Skipped counted = skipCounting(at);
      if (level + counted.levels - 1 <= kMaxLottieNesting) return counted;
    }
    // Close by close: the opening brackets before a close raise the depth
    // (the deepest point is just before a close), the close lowers it.
    const size_t blocks = opens_.size();
    size_t block = at / 64;
    const uint64_t from = ~uint64_t{0} << (at % 64);
    uint64_t opens = opens_[block] & from, closes = closes_[block] & from;
    int depth = 0, most = 0;
    while (true) {
      while (closes != 0) {
        // Each close by its own bit, not its index: finding the index makes
        // every step wait for the one before.
        const uint64_t close = closes & (0 - closes);
        closes ^= close;
        depth += OpensBefore(opens, close);
        most = std::max(most, depth);
        if (--depth == 0) return Deepest(level, block * 64 + size_t(__builtin_ctzll(close)) + 1, most);
      }
      depth += __builtin_popcountll(opens);
      most = std::max(most, depth);
      if (++block >= blocks) DoesNotParse();
      opens = opens_[block];
      closes = closes_[block];
    }
  }

  Skipped Deepest(int level, size_t end, int most) const {
    if (level + most - 1 > kMaxLottieNesting) TooDeep();
    return {end, most};
  }

  // The opening brackets of `opens` below the bit `close`, taken out of
  // `opens`.
  static int OpensBefore(uint64_t& opens, uint64_t close) {
    const uint64_t before = opens & (close - 1);
    opens ^= before;
    return __builtin_popcountll(before);
  }

  // Skips the brackets from the one at `at` to the one that closes it; the
  // number of opening brackets on the way as the levels. A block of 64 bytes
  // that closes fewer brackets than are open before it is counted without
  // visiting its brackets.
  Skipped skipCounting(size_t at) const {
    const size_t blocks = opens_.size();
    size_t block = at / 64;
    const uint64_t from = ~uint64_t{0} << (at % 64);
    uint64_t opens = opens_[block] & from, closes = closes_[block] & from;
    int depth = 0, opened = 0;
    while (true) {
      while (closes != 0) {
        const uint64_t close = closes & (0 - closes);
        closes ^= close;
        const int before = OpensBefore(opens, close);
        opened += before;
        depth += before - 1;
        if (depth == 0) return {block * 64 + size_t(__builtin_ctzll(close)) + 1, opened};
      }
      const int rest = __builtin_popcountll(opens);
      depth += rest;
      opened += rest;
      while (true) {
        if (++block >= blocks) DoesNotParse();
        opens = opens_[block];
        closes = closes_[block];
        const int closed = __builtin_popcountll(closes);
        if (closed >= depth) break;
        const int count = __builtin_popcountll(opens);
        depth += count - closed;
        opened += count;
      }
    }
  }

  // A bit per byte of the text, 64 to a word, for the brackets outside
  // strings: the quotes and brackets of 64 bytes compared at once where the
  // processor can, and a string's extent from the parity of the quotes
  // before (byte by byte where a backslash may escape one).
  SKIP_CLONES void MapBrackets() {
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
  // The quotes and brackets of 64 bytes, a bit per byte, and whether they
  // hold a backslash (not zero when they do).
  struct Block {
    uint64_t quotes = 0, backslashes = 0, opens = 0, closes = 0;
  };
  static Block Classify(const char* p) {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('['), close = _mm_set1_epi8(']');
    const __m128i fold = _mm_set1_epi8(0x20);  // '{' and '}' are '[' and ']' with this bit set
    Block block;
    __m128i backslashes = _mm_setzero_si128();  // only whether there is one is asked
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      const __m128i folded = _mm_andnot_si128(fold, bytes);
      auto bits = [&](__m128i equal) { return uint64_t(uint16_t(_mm_movemask_epi8(equal))) << (16 * part); };
      block.quotes |= bits(_mm_cmpeq_epi8(bytes, quote));
      backslashes = _mm_or_si128(backslashes, _mm_cmpeq_epi8(bytes, backslash));
      block.opens |= bits(_mm_cmpeq_epi8(folded, open));
      block.closes |= bits(_mm_cmpeq_epi8(folded, close));
    }
    block.backslashes = uint64_t(_mm_movemask_epi8(backslashes));
    return block;
  }
#endif

  // A shape whose first member gives a type other than a group's or a
  // repeater's, and that names no type or items again, tells its list only
  // that it is one shape and how deep it nests (what a group or a repeater
  // would hold in it is not built): it is skipped whole, without its members
  // told apart. False, with nothing read, for any other.
  bool plainShape(Value& v, int level, bool levels) {
    const std::string_view text = text_;
    size_t at = SpaceEnd(text, at_ + 1);
    if (text.compare(at, 4, R"("ty")") != 0) return false;
    at = SpaceEnd(text, at + 4);
    if (At(text, at) != ':') return false;
    at = SpaceEnd(text, at + 1);
    if (At(text, at) != '"') return false;
    const Text type = StringAt(text, at);
    if (type.escaped || type.token == "gr" || type.token == "rp") return false;
    const Skipped whole = skipAt(at_, level, levels);
    if (NamesTypeOrItems(text.substr(type.end, whole.end - type.end))) return false;
    v.kind = Value::kStructured;
    v.levels = whole.levels;
    v.type = type.token;
    at_ = whole.end;
    return true;
  }

  // Whether `text` holds "ty" or "it" in quotes, or a backslash (which may
  // escape either).
  static bool NamesTypeOrItems(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    auto named = [&](const char* q) {
      return end - q >= 4 && q[3] == '"' && ((q[1] == 't' && q[2] == 'y') || (q[1] == 'i' && q[2] == 't'));
    };
#if defined(__SSE2__)
    if (text.size() >= 17) {
      // The 16 places from `q`: a backslash, or a quote before a 't' or an
      // 'i', which is then looked at.
      auto window = [&](const char* q) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(first, _mm_set1_epi8('\\'))) != 0) return true;
        const __m128i candidates = _mm_and_si128(
            _mm_cmpeq_epi8(first, _mm_set1_epi8('"')),
            _mm_or_si128(_mm_cmpeq_epi8(second, _mm_set1_epi8('t')), _mm_cmpeq_epi8(second, _mm_set1_epi8('i'))));
        for (unsigned at = unsigned(_mm_movemask_epi8(candidates)); at != 0; at &= at - 1) {
          if (named(q + __builtin_ctz(at))) return true;
        }
        return false;
      };
      for (; end - p >= 17; p += 16) {
        if (window(p)) return true;
      }
      // Fewer than 16 places are left: the window that ends at the end holds
      // them but the last, which can only be a backslash.
      return window(end - 17) || end[-1] == '\\';
    }
#endif
    for (; p < end; ++p) {
      if (*p == '\\' || (*p == '"' && named(p))) return true;
    }
    return false;
  }

  void object(Value& v, Role role, int level, Owner* owner, int listLevel) {
    if (level > kMaxLottieNesting) TooDeep();
    const std::string_view text = text_;
    size_t at = SpaceEnd(text, at_ + 1);
    v.kind = Value::kStructured;
    Owner asset;
    std::string unescaped;
    std::optional<size_t> copiesAt;
    std::optional<std::string> id, ref, picture;
    bool embedded = false;
    int64_t shapes = 0;
    int below = 0;
    if (At(text, at) == '}') {
      ++at;
    } else {
      while (true) {
        at = SpaceEnd(text, at);
        if (At(text, at) != '"') DoesNotParse();
        const Text name = StringAt(text, at);
        at = name.end;
        if (name.escaped) unescaped = Unescaped(name.token);
        const Key key = KeyOf(name.escaped ? std::string_view(unescaped) : name.token);
        at = SpaceEnd(text, at);
        if (At(text, at) != ':') DoesNotParse();
        ++at;
        Owner* inner = owner;
        int innerList = listLevel;
        if (key == Key::kLayers && role == Role::kAsset) {
          inner = &asset;
          innerList = level + 1;
        } else if (key == Key::kLayers && role == Role::kRoot) {
          inner = &top_;
          innerList = 0;  // the document's own levels are counted where they are
        }
        if (role == Role::kShape && key == Key::kC) {
          at = SpaceEnd(text, at);
          copiesAt = at;
        }
        const Role memberRole = MemberRole(role, key);
        if (memberRole == Role::kOther) {
          // Most members: skipped here, without the bookkeeping of a value
          // the model reads.
          const Skipped member = skipAt(SpaceEnd(text, at), level + 1, inner != nullptr && innerList > 0);
          at = member.end;
          below = std::max(below, member.levels);
        } else {
          at_ = at;
          const Value member = value(memberRole, level + 1, key, inner, innerList);
          at = at_;
          below = std::max(below, member.levels);
          v.copies = std::max(v.copies, member.copies);
          switch (role) {
            case Role::kShape:
              if (key == Key::kTy && member.kind == Value::kString) {
                v.type = member.token;
                v.typeEscaped = member.escaped;
              }
              if (key == Key::kIt) {
                v.items = true;
                v.objects = member.objects;
              }
              break;
            case Role::kLayer:
              if (key == Key::kShapes) shapes = member.objects;
              if (key == Key::kRefId && member.kind == Value::kString) ref = member.text();
              break;
            case Role::kAsset:
              if (key == Key::kId && member.kind == Value::kString) id = member.text();
              if (key == Key::kLayers) asset.levels = std::max(asset.levels, member.levels);
              if (key == Key::kP && member.kind == Value::kString) picture = member.text();
              if (key == Key::kE) embedded = member.kind == Value::kTrue || (member.kind == Value::kNumber && member.number() != 0);
              break;
            default:
              break;
          }
        }
        const Next next = NextAt(text, at, '}');
        at = next.at;
        if (!next.more) break;
      }
    }
    at_ = at;
    v.levels = 1 + below;
    if (copiesAt && v.typeIs("rp")) {
      const size_t after = at_;
      at_ = *copiesAt;
      v.copies = value(Role::kCopies, level + 1, Key::kC, nullptr, 0).copies;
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

  void array(Value& v, Role role, int level, Key key, Owner* owner, int listLevel) {
    if (level > kMaxLottieNesting) TooDeep();
    const std::string_view text = text_;
    size_t at = SpaceEnd(text, at_ + 1);
    v.kind = Value::kStructured;
    const Role element = ElementRole(role);
    int below = 0;
    int64_t objects = 0;
    if (At(text, at) == ']') {
      ++at;
    } else {
      while (true) {
        if (element == Role::kOther) {
          const Skipped item = skipAt(SpaceEnd(text, at), level + 1, owner != nullptr && listLevel > 0);
          at = item.end;
          below = std::max(below, item.levels);
          const Next next = NextAt(text, at, ']');
          at = next.at;
          if (!next.more) break;
          continue;
        }
        at_ = at;
        const Value item = value(element, level + 1, key, owner, listLevel);
        at = at_;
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
        const Next next = NextAt(text, at, ']');
        at = next.at;
        if (!next.more) break;
      }
    }
    at_ = at;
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

#undef SKIP_CLONES
#undef LOTTIE_CHECK_THREAD_SANITIZER
