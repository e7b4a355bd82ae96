#include "platform/toolkit/pictures/svg_references.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/toolkit/images/decoders.h"
#include "platform/toolkit/pictures/embedded_pictures.h"
#include "platform/toolkit/pictures/vector_picture.h"

namespace toolkit {
namespace {

// What librsvg will be asked to build and do, counted over a document and
// the documents embedded in it; the first bound passed ends the reading.
struct SvgBudget {
  int64_t characters = 0;  // the document's and every entity's substitution
  int64_t textWork = 0;    // the squares of the texts' lengths
  std::string refusal;     // why the document is refused, once it is
};

// Where a piece of text is in SvgReferences::names.
struct TextSpan {
  uint32_t at = 0, size = 0;
};

// The document as librsvg's XML parser reads it (the same libxml2, internal
// entities substituted): per element its parent, the ids it answers to and
// the ids its attributes refer to; the ids the style sheets refer to. The
// ids' text is kept in one string; what libxml2 hands the callbacks does not
// outlive them.
struct SvgReferences {
  std::vector<int> parents;                         // -1 for the root
  std::string names;                                // the text of the spans below
  std::vector<std::pair<TextSpan, int>> ids;        // (id, element answering to it)
  std::vector<std::pair<int, TextSpan>> targets;    // (element, id it refers to)
  std::vector<TextSpan> sheetTargets;
  // `data:` URLs in hrefs by element: librsvg draws an SVG document inside
  // one (an image, a filter image) nested in the element that shows it.
  std::vector<std::pair<int, std::string>> embedded;
  bool escaped = false;
  bool unread = false;  // libxml2 could not be given the document at all
  SvgBudget* budget = nullptr;
  xmlParserCtxtPtr parser = nullptr;
  // While reading.
  struct Open {
    int element;
    bool style;  // a <style>
    bool text;   // a <text>
  };
  std::vector<Open> open;
  int styles = 0;          // the open <style> elements
  int texts = 0;           // the open <text> elements
  int64_t textLength = 0;  // the characters of the outermost open <text>
  std::string sheet;
};

// Copies `text` into `state.names`.
TextSpan Kept(SvgReferences& state, std::string_view text) {
  const TextSpan span{uint32_t(state.names.size()), uint32_t(text.size())};
  state.names.append(text);
  return span;
}

std::string_view TextOf(const SvgReferences& state, TextSpan span) {
  return std::string_view(state.names).substr(span.at, span.size);
}

// Whether libxml2's NUL-terminated `name` is `expected`, compared up to the
// first byte that differs (for most names the first).
template <size_t N>
bool Is(const xmlChar* name, const char (&expected)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (name[i] != xmlChar(expected[i])) return false;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Every `url(#id)` in CSS or a presentation attribute, quoted or not. An
// escape inside a url is noted (its target cannot be told from the text).
// The candidates are found by their "(", which most values (path data,
// numbers, colours) do not hold. `found` takes each id.
template <typename Found>
void FindUrlTargets(std::string_view text, bool& escaped, Found found) {
  size_t at = 0;  // where the next "url(" may begin
  while (at + 4 <= text.size()) {
    const void* paren = std::memchr(text.data() + at + 3, '(', text.size() - at - 3);
    if (paren == nullptr) return;
    const size_t open = size_t(static_cast<const char*>(paren) - text.data());
    if ((text[open - 3] | 0x20) != 'u' || (text[open - 2] | 0x20) != 'r' || (text[open - 1] | 0x20) != 'l') {
      at = open - 2;
      continue;
    }
    size_t from = open + 1;
    while (from < text.size() && IsSpace(text[from])) ++from;
    char quote = 0;
    if (from < text.size() && (text[from] == '"' || text[from] == '\'')) quote = text[from++];
    size_t to = from;
    while (to < text.size() && text[to] != ')' && (quote ? text[to] != quote : !IsSpace(text[to]))) {
      if (text[to] == '\\') escaped = true;
      ++to;
    }
    if (from < text.size() && text[from] == '#') found(text.substr(from + 1, to - from - 1));
    at = to;
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

SvgReferences& StateOf(void* context) {
  return *static_cast<SvgReferences*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

bool Refused(const SvgReferences& state) { return !state.budget->refusal.empty(); }

// Ends the reading: the parser stops (and frees the text it handed the
// callback that refuses, which returns at once), nothing after it is counted
// or kept, and no entity is substituted any more.
void Refuse(SvgReferences& state, std::string why) {
  if (Refused(state)) return;
  state.budget->refusal = "SVG: " + std::move(why);
  xmlStopParser(state.parser);
}

void RefuseCharacters(SvgReferences& state) {
  Refuse(state, "the document holds more than " + std::to_string(kMaxSvgCharacters) +
                    " characters with its entities substituted");
}

// `count` characters more for librsvg to hold; false once past the bound.
inline bool AddCharacters(SvgReferences& state, int64_t count) {
  state.budget->characters += count;
  if (state.budget->characters > kMaxSvgCharacters) [[unlikely]] RefuseCharacters(state);
  return !Refused(state);
}

// The number at the start of `text` (0 for none).
double Number(std::string_view text, size_t& at) {
  while (at < text.size() && (IsSpace(text[at]) || text[at] == ',')) ++at;
  const std::string rest(text.substr(at, std::min<size_t>(text.size() - at, 64)));
  char* end = nullptr;
  const double value = std::strtod(rest.c_str(), &end);
  at += size_t(end - rest.c_str());
  return end == rest.c_str() ? 0 : value;
}

// The filters whose parameters are checked.
enum class Filter { kNone, kTurbulence, kConvolution };

Filter FilterOf(const xmlChar* element) {
  if (element[0] != 'f') return Filter::kNone;
  if (Is(element, "feTurbulence")) return Filter::kTurbulence;
  if (Is(element, "feConvolveMatrix")) return Filter::kConvolution;
  return Filter::kNone;
}

// Filter parameters whose work librsvg does not bound: turbulence computes
// every octave asked for at every pixel (a hundred million of them run for
// minutes), and a convolution kernel of more than 400 entries ends the
// process with a failed assertion in librsvg.
void CheckFilter(SvgReferences& state, Filter filter, const xmlChar* name, std::string_view value) {
  size_t at = 0;
  if (filter == Filter::kTurbulence && Is(name, "numOctaves")) {
    const double octaves = Number(value, at);
    if (octaves > kMaxSvgTurbulenceOctaves) {
      Refuse(state, "a turbulence filter asks for " + std::string(Trimmed(value)) + " octaves (at most " +
                        std::to_string(kMaxSvgTurbulenceOctaves) + ")");
    }
  } else if (filter == Filter::kConvolution && Is(name, "order")) {
    const double x = Number(value, at);
    size_t second = at;
    double y = Number(value, second);
    if (second == at) y = x;
    if (x * y > kMaxSvgConvolutionEntries) {
      Refuse(state, "a convolution filter of order " + std::string(Trimmed(value)) + " (at most " +
                        std::to_string(kMaxSvgConvolutionEntries) + " entries)");
    }
  }
}

// The characters of UTF-8 text (its bytes that begin one).
int64_t CharacterCount(const xmlChar* text, int length) {
  int64_t count = 0;
  for (int i = 0; i < length; ++i) count += (text[i] & 0xC0) != 0x80;
  return count;
}

void StartElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int attributeCount, int, const xmlChar** attributes) {
  SvgReferences& state = StateOf(context);
  if (Refused(state)) return;
  const int element = int(state.parents.size());
  state.parents.push_back(state.open.empty() ? -1 : state.open.back().element);
  const bool style = Is(localName, "style"), text = Is(localName, "text");
  state.open.push_back({element, style, text});
  state.styles += style ? 1 : 0;
  if (text && state.texts++ == 0) state.textLength = 0;
  const Filter filter = FilterOf(localName);
  // Five entries per attribute: local name, prefix, namespace, value start, value end.
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar** attribute = attributes + 5 * i;
    const xmlChar* name = attribute[0];
    std::string_view value(reinterpret_cast<const char*>(attribute[3]), size_t(attribute[4] - attribute[3]));
    if (!AddCharacters(state, int64_t(value.size()))) return;
    if (filter != Filter::kNone) {
      CheckFilter(state, filter, name, value);
      if (Refused(state)) return;
    }
    if (Is(name, "id")) {
      state.ids.emplace_back(Kept(state, value), element);
    } else if (Is(name, "href")) {
      std::string_view href = Trimmed(value);
      if (!href.empty() && href.front() == '#') state.targets.emplace_back(element, Kept(state, href.substr(1)));
      if (href.size() >= 5 && (href[0] | 0x20) == 'd' && (href[1] | 0x20) == 'a' && (href[2] | 0x20) == 't' &&
          (href[3] | 0x20) == 'a' && href[4] == ':') {
        state.embedded.emplace_back(element, href.substr(5));
      }
    }
    FindUrlTargets(value, state.escaped,
                   [&](std::string_view id) { state.targets.emplace_back(element, Kept(state, id)); });
  }
}

void EndSheet(SvgReferences& state) {
  FindUrlTargets(state.sheet, state.escaped,
                 [&](std::string_view id) { state.sheetTargets.push_back(Kept(state, id)); });
  state.sheet.clear();
}

void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  SvgReferences& state = StateOf(context);
  if (state.open.empty() || Refused(state)) return;
  const SvgReferences::Open closed = state.open.back();
  if (closed.style && --state.styles == 0) EndSheet(state);
  if (closed.text && --state.texts == 0) {
    // librsvg lays a text out in time quadratic in its length.
    state.budget->textWork += state.textLength * state.textLength;
    if (state.budget->textWork > kMaxSvgTextWork) {
      Refuse(state, "the document's texts are too long together to lay out (at most " +
                        std::to_string(kMaxSvgTextWork) + " for the squares of their lengths)");
    }
  }
  state.open.pop_back();
}

void Characters(void* context, const xmlChar* text, int length) {
  SvgReferences& state = StateOf(context);
  if (Refused(state) || !AddCharacters(state, length)) return;
  if (state.texts > 0) {
    state.textLength += CharacterCount(text, length);
    if (state.textLength > kMaxSvgTextCharacters) {
      Refuse(state, "a text of more than " + std::to_string(kMaxSvgTextCharacters) + " characters");
      return;
    }
  }
  if (state.styles > 0) state.sheet.append(reinterpret_cast<const char*>(text), size_t(length));
}

// Internal entities only, as declared in the document: an external one is
// never loaded (the document then fails here as undeclared, and librsvg
// decides on it).
// Every reference counts its entity's text before libxml2 substitutes it (in
// an attribute value it builds the whole value first), so that a document
// that references a long entity many times is refused before the expansion
// exists.
xmlEntityPtr Substituted(void* context, xmlEntityPtr entity) {
  SvgReferences& state = StateOf(context);
  if (!entity || Refused(state)) return nullptr;
  return AddCharacters(state, entity->length) ? entity : nullptr;
}

xmlEntityPtr GetEntity(void* context, const xmlChar* name) {
  if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (!parser->myDoc) return nullptr;
  xmlEntityPtr entity = xmlGetDocEntity(parser->myDoc, name);
  return Substituted(context, entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY ? entity : nullptr);
}

xmlEntityPtr GetParameterEntity(void* context, const xmlChar* name) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (!parser->myDoc) return nullptr;
  xmlEntityPtr entity = xmlGetParameterEntity(parser->myDoc, name);
  return Substituted(context, entity && entity->etype == XML_INTERNAL_PARAMETER_ENTITY ? entity : nullptr);
}

xmlParserInputPtr ResolveNothing(void*, const xmlChar*, const xmlChar*) { return nullptr; }

void Quiet(void*, const char*, ...) {}

// Reads what libxml2 reads of `bytes`; after a parse error, the elements
// before it (librsvg's parse stops at the same place).
SvgReferences ReadReferences(std::span<const uint8_t> bytes, SvgBudget& budget) {
  SvgReferences state;
  state.budget = &budget;
  state.unread = bytes.size() > size_t(INT32_MAX);
  if (state.unread) return state;
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
  state.unread = !parser && !bytes.empty();
  if (!parser) return state;
  xmlCtxtUseOptions(parser, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  parser->_private = &state;
  state.parser = parser;
  // Ordinary documents hold an element for every 50 to 100 bytes and nest a
  // few dozen levels; the vectors grow past these when they need to.
  state.parents.reserve(bytes.size() / 64 + 16);
  state.open.reserve(32);
  state.names.reserve(64);
  xmlSAXHandlerPtr sax = parser->sax;
  sax->initialized = XML_SAX2_MAGIC;
  sax->startElementNs = StartElement;
  sax->endElementNs = EndElement;
  sax->startElement = nullptr;
  sax->endElement = nullptr;
  sax->characters = Characters;
  sax->cdataBlock = Characters;
  sax->ignorableWhitespace = Characters;
  sax->comment = nullptr;
  sax->processingInstruction = nullptr;
  sax->reference = nullptr;
  sax->getEntity = GetEntity;
  sax->getParameterEntity = GetParameterEntity;
  sax->resolveEntity = ResolveNothing;
  sax->externalSubset = nullptr;
  sax->warning = Quiet;
  sax->error = Quiet;
  sax->serror = nullptr;
  xmlParseDocument(parser);
  EndSheet(state);  // a sheet a parse error cut short
  if (parser->myDoc) xmlFreeDoc(parser->myDoc);
  parser->myDoc = nullptr;
  xmlFreeParserCtxt(parser);
  state.parser = nullptr;
  return state;
}

// The graph librsvg walks when it draws: an edge from each element to each
// child and to each element it refers to. A reference goes through a node per
// id, which has an edge to every element of that id (so many references to an
// id many elements share stay as many edges as there are references and
// elements). Every element may take a style sheet's reference (the sheet's
// selectors are not matched here), so a node `sheet` has an edge from every
// element and one to each id a sheet refers to. An element weighs its levels
// of librsvg's stack (`weights`, 1 each when empty); the other nodes nothing.
// librsvg follows no reference to an element it is already drawing, so a path
// through a cycle visits each of its elements at most once: the heaviest path
// of the graph of its strongly connected components, each weighing its
// elements together, bounds the levels of any drawing. Iterative (Tarjan's
// components, finished sinks first, so each component's heaviest path is
// known when it finishes).
int HeaviestDrawingPath(const SvgReferences& state, const std::vector<int>& weights) {
  const int elements = int(state.parents.size());
  auto weight = [&](size_t element) { return weights.empty() ? 1 : weights[element]; };
  // The ids sorted: an id's node is `elements` plus the place of its first
  // entry there, and has an edge to the element of each of its entries (the
  // later entries of an id stay nodes without edges).
  std::vector<std::pair<std::string_view, int>> ids;
  ids.reserve(state.ids.size());
  for (const auto& [id, element] : state.ids) ids.emplace_back(TextOf(state, id), element);
  std::sort(ids.begin(), ids.end());
  auto nodeOf = [&](TextSpan target) {
    const std::string_view id = TextOf(state, target);
    auto found = std::lower_bound(ids.begin(), ids.end(), id, [](const auto& entry, std::string_view to) {
      return entry.first < to;
    });
    return found != ids.end() && found->first == id ? elements + int(found - ids.begin()) : -1;
  };
  std::vector<int> targetNodes, sheetNodes;  // the id nodes referred to
  targetNodes.reserve(state.targets.size());
  bool referred = false;
  for (const auto& [element, target] : state.targets) {
    targetNodes.push_back(nodeOf(target));
    referred |= targetNodes.back() >= 0;
  }
  for (TextSpan target : state.sheetTargets) {
    if (const int node = nodeOf(target); node >= 0) sheetNodes.push_back(node);
  }
  // Per element, the heaviest path down its subtree (`down`) and whether an
  // element of its subtree refers to an id (`refers`; every element does when
  // a sheet does, as each may take the sheet's references). Parents come
  // before their children, so one pass from the last element up finds both.
  const bool sheets = !sheetNodes.empty();
  std::vector<int> down(static_cast<size_t>(elements), 0);
  std::vector<char> refers(static_cast<size_t>(elements), sheets);
  for (size_t t = 0; t < targetNodes.size(); ++t) {
    if (targetNodes[t] >= 0) refers[size_t(state.targets[t].first)] = 1;
  }
  for (size_t e = size_t(elements); e-- > 0;) {
    down[e] += weight(e);
    if (const int parent = state.parents[e]; parent >= 0) {
      down[size_t(parent)] = std::max(down[size_t(parent)], down[e]);
      refers[size_t(parent)] |= refers[e];
    }
  }
  // Without references the heaviest path runs down from the root.
  if (!referred && !sheets) return elements == 0 ? 0 : *std::max_element(down.begin(), down.end());
  // An element none of whose subtree refers reaches only that subtree, which
  // holds no cycle: it stands in the graph for the whole subtree, without
  // edges, weighing `down`. The graph is walked from the roots only: a root
  // reaches every element of its tree, and the heaviest path of a component
  // is at least that of any it reaches.
  const int sheet = elements + int(ids.size());
  const int nodes = sheet + (sheets ? 1 : 0);
  // The edges laid out by their node (`first[v]` to `first[v + 1]` in
  // `targets`): counted, then placed.
  std::vector<size_t> first(static_cast<size_t>(nodes) + 1, 0);
  for (int parent : state.parents) {
    if (parent >= 0 && refers[size_t(parent)]) ++first[size_t(parent) + 1];
  }
  for (size_t t = 0; t < targetNodes.size(); ++t) {
    if (targetNodes[t] >= 0) ++first[size_t(state.targets[t].first) + 1];
  }
  if (sheets) {
    for (size_t e = 0; e < size_t(elements); ++e) ++first[e + 1];
  }
  // The node of ids[i]'s id: of the first entry with it.
  auto idNode = [&, group = size_t(0)](size_t i) mutable {
    if (i == 0 || ids[i].first != ids[i - 1].first) group = i;
    return size_t(elements) + group;
  };
  for (size_t i = 0; i < ids.size(); ++i) ++first[idNode(i) + 1];
  if (sheets) first[size_t(sheet) + 1] += sheetNodes.size();
  for (size_t v = 0; v < size_t(nodes); ++v) first[v + 1] += first[v];
  std::vector<int> targets(first.back());
  // Each node's edges placed from first[v] on, which leaves first[v] where
  // first[v + 1] was; moved back up after.
  for (size_t e = 0; e < size_t(elements); ++e) {
    const int parent = state.parents[e];
    if (parent >= 0 && refers[size_t(parent)]) targets[first[size_t(parent)]++] = int(e);
  }
  for (size_t t = 0; t < targetNodes.size(); ++t) {
    if (targetNodes[t] >= 0) targets[first[size_t(state.targets[t].first)]++] = targetNodes[t];
  }
  if (sheets) {
    for (size_t e = 0; e < size_t(elements); ++e) targets[first[e]++] = sheet;
    for (int node : sheetNodes) targets[first[size_t(sheet)]++] = node;
  }
  for (size_t i = 0; i < ids.size(); ++i) targets[first[idNode(i)]++] = ids[i].second;
  for (size_t v = size_t(nodes); v > 0; --v) first[v] = first[v - 1];
  first[0] = 0;

  constexpr int kUnvisited = -1;
  struct Node {
    int index = kUnvisited, low = 0, component = -1;
    bool onStack = false;
  };
  std::vector<Node> node(static_cast<size_t>(nodes));
  std::vector<int> stack, componentPath;
  struct Frame {
    int node;
    size_t next;  // the next of its edges to follow, from first[node]
  };
  std::vector<Frame> walk;
  stack.reserve(size_t(nodes));
  componentPath.reserve(size_t(nodes));
  walk.reserve(64);
  int counter = 0, heaviest = 0;
  for (int start = 0; start < elements; ++start) {
    if (state.parents[size_t(start)] >= 0) continue;
    walk.push_back({start, first[size_t(start)]});
    while (!walk.empty()) {
      Frame& frame = walk.back();
      const size_t v = size_t(frame.node);
      if (node[v].index == kUnvisited) {
        node[v].index = node[v].low = counter++;
        stack.push_back(int(v));
        node[v].onStack = true;
      }
      if (frame.next < first[v + 1]) {
        const size_t w = size_t(targets[frame.next++]);
        if (node[w].index == kUnvisited) {
          walk.push_back({int(w), first[w]});
        } else if (node[w].onStack) {
          node[v].low = std::min(node[v].low, node[w].index);
        }
        continue;
      }
      if (node[v].low == node[v].index) {
        // The component is the stack from `v` up.
        const int id = int(componentPath.size());
        size_t bottom = stack.size();
        do {
          --bottom;
          node[size_t(stack[bottom])].onStack = false;
          node[size_t(stack[bottom])].component = id;
        } while (stack[bottom] != int(v));
        int componentWeight = 0, below = 0;
        for (size_t i = bottom; i < stack.size(); ++i) {
          const size_t m = size_t(stack[i]);
          if (m < size_t(elements)) componentWeight += refers[m] ? weight(m) : down[m];
          for (size_t edge = first[m]; edge < first[m + 1]; ++edge) {
            const int to = node[size_t(targets[edge])].component;
            if (to != id) below = std::max(below, componentPath[size_t(to)]);
          }
        }
        stack.resize(bottom);
        componentPath.push_back(componentWeight + below);
        heaviest = std::max(heaviest, componentWeight + below);
      }
      walk.pop_back();
      if (!walk.empty()) {
        const size_t parent = size_t(walk.back().node);
        node[parent].low = std::min(node[parent].low, node[v].low);
      }
    }
  }
  return heaviest;
}

// The depth of a document read into `state`, shown inside `nesting`
// documents. An embedded document weighs the element that shows it with its
// own depth; each one adds at least a level, so the recursion ends by the
// bound. What an embedded document is read from is let go once it is read, so
// the documents held at once are never larger together than the outermost.
// A picture in a `data:` URL, which librsvg decodes itself, is held to the
// toolkit's decode limits; bytes that are neither a picture of a format the
// toolkit reads nor an XML document (librsvg's decoders read a dozen more
// formats) are refused.
int DrawingDepth(SvgReferences& state, int nesting) {
  SvgBudget& budget = *state.budget;
  if (!budget.refusal.empty() || state.escaped || state.unread) return -1;
  if (nesting > kMaxSvgDrawingDepth) return kMaxSvgDrawingDepth + 1;
  std::vector<int> weights;  // 1 each until an element shows a document
  if (!state.embedded.empty()) weights.assign(state.parents.size(), 1);
  for (auto& [element, url] : state.embedded) {
    std::vector<uint8_t> bytes = DataUrlBytes(url);
    std::string().swap(url);
    if (bytes.empty()) continue;
    if (SniffImageFormat(bytes) != ImageFormat::kUnknown) {
      try {
        CheckEmbeddedPicture(bytes, "SVG");
      } catch (const PictureDecodeException& refused) {
        budget.refusal = refused.message();
        return -1;
      }
      continue;
    }
    SvgReferences inner = ReadReferences(bytes, budget);
    std::vector<uint8_t>().swap(bytes);
    if (budget.refusal.empty() && inner.parents.empty() && !inner.unread) {
      budget.refusal = "SVG: an embedded picture is neither an SVG document nor a PNG, JPEG, GIF or WebP picture";
    }
    const int depth = DrawingDepth(inner, nesting + 1);
    if (depth < 0) return -1;
    weights[size_t(element)] = std::max(weights[size_t(element)], 1 + depth);
  }
  return HeaviestDrawingPath(state, weights);
}

}  // namespace

namespace {

int SvgDrawingDepth(std::span<const uint8_t> bytes, SvgBudget& budget) {
  SvgReferences state = ReadReferences(bytes, budget);
  return DrawingDepth(state, 0);
}

}  // namespace

int SvgDrawingDepth(std::span<const uint8_t> bytes) {
  SvgBudget budget;
  return SvgDrawingDepth(bytes, budget);
}

void CheckSvgDocument(std::span<const uint8_t> bytes) {
  SvgBudget budget;
  const int depth = SvgDrawingDepth(bytes, budget);
  if (!budget.refusal.empty()) throw PictureDecodeException(budget.refusal);
  if (depth < 0) {
    throw PictureDecodeException(
        "SVG: the document's references cannot be read (a url() written with a CSS escape, or too large to parse)");
  }
  if (depth > kMaxSvgDrawingDepth) {
    throw PictureDecodeException("SVG: drawing the document would nest " + std::to_string(depth) +
                                 " levels of elements and references (at most " +
                                 std::to_string(kMaxSvgDrawingDepth) + ")");
  }
}

}  // namespace toolkit
