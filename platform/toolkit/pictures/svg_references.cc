#include "platform/toolkit/pictures/svg_references.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The document as librsvg's XML parser reads it (the same libxml2, internal
// entities substituted): per element its parent, the ids it answers to and
// the ids its attributes refer to; the ids the style sheets refer to.
struct SvgReferences {
  std::vector<int> parents;                       // -1 for the root
  std::vector<std::vector<std::string>> targets;  // per element
  std::unordered_map<std::string, std::vector<int>> elements;  // by id
  std::vector<std::string> sheetTargets;
  // `data:` URLs in hrefs by element: librsvg draws an SVG document inside
  // one (an image, a filter image) nested in the element that shows it.
  std::vector<std::pair<int, std::string>> embedded;
  bool escaped = false;
  bool unread = false;  // libxml2 could not be given the document at all
  SvgBudget* budget = nullptr;
  xmlParserCtxtPtr parser = nullptr;
  // While reading.
  std::vector<int> open;
  std::vector<bool> openStyles;  // per open element, whether it is a <style>
  std::vector<bool> openTexts;   // per open element, whether it is a <text>
  int styles = 0;                // the open <style> elements
  int texts = 0;                 // the open <text> elements
  int64_t textLength = 0;        // the characters of the outermost open <text>
  std::string sheet;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Every `url(#id)` in CSS or a presentation attribute, quoted or not. An
// escape inside a url is noted (its target cannot be told from the text).
// The candidates are found by their "(", which most values (path data,
// numbers, colours) do not hold.
void AddUrlTargets(std::string_view text, std::vector<std::string>& into, bool& escaped) {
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
    if (from < text.size() && text[from] == '#') into.emplace_back(text.substr(from + 1, to - from - 1));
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

// `count` characters more for librsvg to hold; false once past the bound.
bool AddCharacters(SvgReferences& state, int64_t count) {
  state.budget->characters += count;
  if (state.budget->characters > kMaxSvgCharacters) {
    Refuse(state, "the document holds more than " + std::to_string(kMaxSvgCharacters) +
                      " characters with its entities substituted");
  }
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

// Filter parameters whose work librsvg does not bound: turbulence computes
// every octave asked for at every pixel (a hundred million of them run for
// minutes), and a convolution kernel of more than 400 entries ends the
// process with a failed assertion in librsvg.
void CheckFilter(SvgReferences& state, std::string_view element, std::string_view name, std::string_view value) {
  size_t at = 0;
  if (element == "feTurbulence" && name == "numOctaves") {
    const double octaves = Number(value, at);
    if (octaves > kMaxSvgTurbulenceOctaves) {
      Refuse(state, "a turbulence filter asks for " + std::string(Trimmed(value)) + " octaves (at most " +
                        std::to_string(kMaxSvgTurbulenceOctaves) + ")");
    }
  } else if (element == "feConvolveMatrix" && name == "order") {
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
  state.parents.push_back(state.open.empty() ? -1 : state.open.back());
  state.targets.emplace_back();
  state.open.push_back(element);
  const std::string_view elementName(reinterpret_cast<const char*>(localName));
  const bool style = elementName == "style", text = elementName == "text";
  state.openStyles.push_back(style);
  state.openTexts.push_back(text);
  state.styles += style ? 1 : 0;
  if (text && state.texts++ == 0) state.textLength = 0;
  // Five entries per attribute: local name, prefix, namespace, value start, value end.
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar** attribute = attributes + 5 * i;
    std::string_view name(reinterpret_cast<const char*>(attribute[0]));
    std::string_view value(reinterpret_cast<const char*>(attribute[3]), size_t(attribute[4] - attribute[3]));
    if (!AddCharacters(state, int64_t(value.size()))) return;
    CheckFilter(state, elementName, name, value);
    if (Refused(state)) return;
    if (name == "id") {
      state.elements[std::string(value)].push_back(element);
    } else if (name == "href") {
      std::string_view href = Trimmed(value);
      if (!href.empty() && href.front() == '#') state.targets[element].emplace_back(href.substr(1));
      if (href.size() >= 5 && (href[0] | 0x20) == 'd' && (href[1] | 0x20) == 'a' && (href[2] | 0x20) == 't' &&
          (href[3] | 0x20) == 'a' && href[4] == ':') {
        state.embedded.emplace_back(element, href.substr(5));
      }
    }
    AddUrlTargets(value, state.targets[element], state.escaped);
  }
}

void EndSheet(SvgReferences& state) {
  AddUrlTargets(state.sheet, state.sheetTargets, state.escaped);
  state.sheet.clear();
}

void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  SvgReferences& state = StateOf(context);
  if (state.open.empty() || Refused(state)) return;
  if (state.openStyles.back() && --state.styles == 0) EndSheet(state);
  if (state.openTexts.back() && --state.texts == 0) {
    // librsvg lays a text out in time quadratic in its length.
    state.budget->textWork += state.textLength * state.textLength;
    if (state.budget->textWork > kMaxSvgTextWork) {
      Refuse(state, "the document's texts are too long together to lay out (at most " +
                        std::to_string(kMaxSvgTextWork) + " for the squares of their lengths)");
    }
  }
  state.open.pop_back();
  state.openStyles.pop_back();
  state.openTexts.pop_back();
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
// of librsvg's stack (`weights`); the other nodes nothing. librsvg follows no
// reference to an element it is already drawing, so a path through a cycle
// visits each of its elements at most once: the heaviest path of the graph of
// its strongly connected components, each weighing its elements together,
// bounds the levels of any drawing. Iterative (Tarjan's components, finished
// sinks first, so each component's heaviest path is known when it finishes).
int HeaviestDrawingPath(const SvgReferences& state, const std::vector<int>& weights) {
  const int elements = int(state.parents.size());
  std::unordered_map<std::string_view, int> idNodes;
  int nodes = elements;
  for (const auto& [id, withId] : state.elements) idNodes.emplace(id, nodes++);
  const bool sheets = !state.sheetTargets.empty();
  const int sheet = nodes;
  if (sheets) ++nodes;
  // The edges as (from, to), then laid out by their node (`first[v]` to
  // `first[v + 1]` in `targets`): a few arrays however many nodes there are.
  std::vector<std::pair<int, int>> arcs;
  for (const auto& [id, withId] : state.elements) {
    for (int e : withId) arcs.emplace_back(idNodes.at(id), e);
  }
  auto addTargets = [&](int from, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      auto found = idNodes.find(id);
      if (found != idNodes.end()) arcs.emplace_back(from, found->second);
    }
  };
  for (int e = 0; e < elements; ++e) {
    if (state.parents[size_t(e)] >= 0) arcs.emplace_back(state.parents[size_t(e)], e);
    addTargets(e, state.targets[size_t(e)]);
    if (sheets) arcs.emplace_back(e, sheet);
  }
  if (sheets) addTargets(sheet, state.sheetTargets);
  std::vector<size_t> first(static_cast<size_t>(nodes) + 1, 0);
  for (const auto& [from, to] : arcs) ++first[size_t(from) + 1];
  for (size_t v = 0; v < size_t(nodes); ++v) first[v + 1] += first[v];
  std::vector<int> targets(arcs.size());
  {
    std::vector<size_t> fill(first.begin(), first.end() - 1);
    for (const auto& [from, to] : arcs) targets[fill[size_t(from)]++] = to;
  }
  std::vector<std::pair<int, int>>().swap(arcs);

  constexpr int kUnvisited = -1;
  std::vector<int> index(static_cast<size_t>(nodes), kUnvisited), component(static_cast<size_t>(nodes), -1);
  std::vector<int> low(static_cast<size_t>(nodes));
  std::vector<char> onStack(static_cast<size_t>(nodes), 0);
  std::vector<int> stack, componentPath;
  struct Frame {
    int node;
    size_t next;  // the next of its edges to follow, from first[node]
  };
  std::vector<Frame> walk;
  int counter = 0, heaviest = 0;
  for (int start = 0; start < nodes; ++start) {
    if (index[size_t(start)] != kUnvisited) continue;
    walk.push_back({start, first[size_t(start)]});
    while (!walk.empty()) {
      Frame& frame = walk.back();
      const size_t v = size_t(frame.node);
      if (index[v] == kUnvisited) {
        index[v] = low[v] = counter++;
        stack.push_back(int(v));
        onStack[v] = 1;
      }
      if (frame.next < first[v + 1]) {
        const size_t w = size_t(targets[frame.next++]);
        if (index[w] == kUnvisited) {
          walk.push_back({int(w), first[w]});
        } else if (onStack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      if (low[v] == index[v]) {
        // The component is the stack from `v` up.
        const int id = int(componentPath.size());
        size_t bottom = stack.size();
        do {
          --bottom;
          onStack[size_t(stack[bottom])] = 0;
          component[size_t(stack[bottom])] = id;
        } while (stack[bottom] != int(v));
        int weight = 0, below = 0;
        for (size_t i = bottom; i < stack.size(); ++i) {
          const size_t m = size_t(stack[i]);
          if (m < size_t(elements)) weight += weights[m];
          for (size_t edge = first[m]; edge < first[m + 1]; ++edge) {
            const size_t w = size_t(targets[edge]);
            if (component[w] != id) below = std::max(below, componentPath[size_t(component[w])]);
          }
        }
        stack.resize(bottom);
        componentPath.push_back(weight + below);
        heaviest = std::max(heaviest, weight + below);
      }
      walk.pop_back();
      if (!walk.empty()) {
        const size_t parent = size_t(walk.back().node);
        low[parent] = std::min(low[parent], low[v]);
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
  std::vector<int> weights(state.parents.size(), 1);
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
