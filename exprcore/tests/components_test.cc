// Component transforms of the kind the UI expands: entity lists into cards, prices,
// conditional texts and templates, run end to end through the dlopen'ed library.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "exprcore/testing/protoc_tool.h"
#include "exprcore/testing/transform_rows.h"

namespace vistreo::pirrel::testing {
namespace {

// Ids that Ty and Math write into type_id. They only refer to types the transform has to declare,
// so a new id here also needs its type among those TransformOf passes in.
constexpr int kTyD = 1, kTyF = 2, kTyI64 = 3, kTyI32 = 5, kTyS = 9, kTyMsg = 11, kTyU32 = 13, kTyList = 1001;

// Builds a path from a variable, one step per tag, outermost first. P(1, {4, 1}) starts at
// variable 1, enters its field 4 and takes field 1 of that; P(11, {}) has no steps and yields the
// variable itself.
std::string P(int variable, std::initializer_list<int> tags) {
  std::string out = absl::StrCat("variable_value { variable_id: ", variable);
  for (int tag : tags) absl::StrAppend(&out, " steps { field_tag: ", tag, " }");
  return out + " }";
}
// Puts the type beside the value at the same level, so the result fits wherever a bare value does.
// The value passed in must not carry a type_id already.
std::string Ty(int type_id, const std::string& value) {
  return absl::StrCat("type_id: ", type_id, " ", value);
}
// Fields are written in the order of the list, each value wrapped in its own braces. An inner Msg
// can therefore be a field's value, which is how the nested cards below are made.
std::string Msg(std::initializer_list<std::pair<int, std::string>> fields) {
  std::string out = "message_value {";
  for (const auto& [tag, value] : fields) {
    absl::StrAppend(&out, " fields { field_tag: ", tag, " value { ", value, " } }");
  }
  return out + " }";
}
std::string S(const std::string& text) { return ConstString(text); }
// The cast wraps a negative number to its 64-bit two's complement, which is how protobuf carries
// negative int32 and int64 values in a varint.
std::string N(int64_t v) { return ConstVarint(static_cast<uint64_t>(v)); }
// The format is operand 0 and the arguments follow it, so $0 in the format means operand 1.
std::string Sub(const std::string& format, std::initializer_list<std::string> arguments) {
  std::string out = "n_ary_op_value { op: PIRREL_NARY_OP_TYPE_SUBSTITUTE operands { " + S(format) + " }";
  for (const std::string& a : arguments) absl::StrAppend(&out, " operands { ", a, " }");
  return out + " }";
}
// The expression is postfix and names its arguments by letter, "a" being the first. For example,
// "a 100 * round" multiplies the first argument by 100 and then rounds it.
std::string Math(int type_id, const std::string& expression, std::initializer_list<std::string> args) {
  std::string out = absl::StrCat("type_id: ", type_id,
                                 " n_ary_op_value { op: PIRREL_NARY_OP_TYPE_MATH operands { ",
                                 S(expression), " }");
  for (const std::string& a : args) absl::StrAppend(&out, " operands { ", a, " }");
  return out + " }";
}
// Takes the operator as the tail of the enum name, so "LESS" becomes PIRREL_BINARY_OP_TYPE_LESS. A
// misspelt tail shows up only when the text is encoded.
std::string BinOp(const std::string& op, const std::string& left, const std::string& right) {
  return "binary_op_value { op: PIRREL_BINARY_OP_TYPE_" + op + " left { " + left + " } right { " +
         right + " } }";
}
// Gives a cases clause and not a value, so it fits only inside Choose.
std::string When(const std::string& condition, const std::string& then) {
  return "cases { when { " + condition + " } then { " + then + " } }";
}
// Keeps the cases in the given order, which matters where several conditions hold. With an empty
// otherwise the clause is left out altogether, and a choice in which no case matches then yields
// no value.
std::string Choose(std::initializer_list<std::string> cases, const std::string& otherwise = "") {
  std::string out = "choose_value {";
  for (const std::string& c : cases) absl::StrAppend(&out, " ", c);
  if (!otherwise.empty()) absl::StrAppend(&out, " otherwise { ", otherwise, " }");
  return out + " }";
}
// Binds fixed variable ids: 10 is the item, 11 its index and 12 the count. Bodies refer to them by
// number, as in P(10, {2}) or P(11, {}), and a Map inside a Map would bind the same ids again.
std::string Map(const std::string& source, const std::string& body) {
  return "map_value { item_variable_id: 10 index_variable_id: 11 count_variable_id: 12 source { " +
         source + " } body { " + body + " } }";
}
std::string Ffi(const std::string& name, const std::string& input) {
  return "ffi_value { function_name { " + S(name) + " } input { " + input + " } }";
}
// Reads a field from a computed message, such as the result of Ffi or of an INDEX; P can only
// start from a variable.
std::string FieldOf(const std::string& message, int tag) {
  return absl::StrCat("field_value { field_tag: ", tag, " message { ", message, " } }");
}
std::string Count(const std::string& operand) {
  return Ty(kTyI32, "unary_op_value { op: PIRREL_UNARY_OP_TYPE_COUNT operand { " + operand + " } }");
}

// Element {kind 1, text 2, image 3, children 4, id 5}; Text {text 1, color 2, max_lines 3}.
std::string RowElement(const std::string& item) {
  // Works only as the body of a Map, since id and image come from item variable 10. The id is
  // written before text and image here, although the expected texts list it last.
  return Msg({{1, N(2)},
              {5, P(10, {1})},
              {2, Msg({{1, item}})},
              {3, Msg({{1, P(10, {9})}})}});
}

std::string TransformOf(const std::string& output) { return OneInOneOut(output, kScalarTypes); }

// Shared by several tests that depend on its details: three entities for the item count, the
// "color" label for the key lookup, and selected 1, which counts from zero and so means Bread.
std::string Groceries() {
  return Input("EntityList", R"(
    title: "Groceries"
    entities { id: "e1" title: "Milk" image_url: "m.png" }
    entities { id: "e2" title: "Bread" image_url: "b.png" }
    entities { id: "e3" title: "Apples" image_url: "a.png" }
    labels { key: "color" value: "green" }
    labels { key: "size" value: "L" }
    selected: 1)");
}

TEST(ComponentsTest, ListCards) {
  // Field 4 is repeated, so the Map adds one child per entity. For a list without entities it adds
  // none, and only kind and title remain.
  const std::string card = Msg({{1, N(1)},
                                {2, Msg({{1, P(1, {1})}})},
                                {4, Map(P(1, {2}), RowElement(P(10, {2})))}});
  // Filters by index: 0 and 1 are less than 2 and give a row, while index 2 matches no case and
  // there is no otherwise. That entity must leave no child at all, not an empty one.
  const std::string first_two = Msg(
      {{4, Map(P(1, {2}), Choose({When(BinOp("LESS", Ty(kTyI32, P(11, {})), N(2)), RowElement(P(10, {2})))}))}});
  // A row transform of its own, called once per entity.
  const std::string row_transform = ProtocTool().encode(
      "vistreo.pirrel.Transform",
      OneInOneOut(Msg({{1, N(2)}, {2, Msg({{1, Sub("#$0 $1", {Ty(kTyS, P(1, {1})), Ty(kTyS, P(1, {2}))})}})}}),
                  kScalarTypes));
  // The encoded row transform is passed as a constant, and the entity becomes its input. Variable
  // 1 therefore means the entity inside row_transform, so P(1, {2}) is its title, but out here it
  // means the whole list.
  const std::string called_rows = Msg(
      {{4, Map(P(1, {2}), "call_value { transform { " + S(row_transform) + " } input { " + P(10, {}) +
                              " } }")}});
  CheckRows({
      {"a list card from a list of entities", TransformOf(card), Groceries(),
       Decoded("Element",
               R"(kind: 1 text { text: "Groceries" } )"
               R"(children { kind: 2 text { text: "Milk" } image { url: "m.png" } id: "e1" } )"
               R"(children { kind: 2 text { text: "Bread" } image { url: "b.png" } id: "e2" } )"
               R"(children { kind: 2 text { text: "Apples" } image { url: "a.png" } id: "e3" })")},
      {"the first two entities only", TransformOf(first_two), Groceries(),
       Decoded("Element",
               R"(children { kind: 2 text { text: "Milk" } image { url: "m.png" } id: "e1" } )"
               R"(children { kind: 2 text { text: "Bread" } image { url: "b.png" } id: "e2" })")},
      {"rows made by a nested transform", TransformOf(called_rows), Groceries(),
       Decoded("Element", R"(children { kind: 2 text { text: "#e1 Milk" } } )"
                          R"(children { kind: 2 text { text: "#e2 Bread" } } )"
                          R"(children { kind: 2 text { text: "#e3 Apples" } })")},
      {"an empty list gives a card without rows", TransformOf(card),
       Input("EntityList", R"(title: "Nothing yet")"),
       Decoded("Element", R"(kind: 1 text { text: "Nothing yet" })")},
  });
}

TEST(ComponentsTest, FormattedTexts) {
  // "12.05 EUR": whole units and the two cent digits of the micros, in int64.
  const std::string micros = Ty(kTyI64, P(1, {4, 1}));
  // For 12050000 the operands are 12050000 // 1000000 = 12, then 120 % 10 = 0 and 1205 % 10 = 5.
  // Each cent digit is its own operand because a single number would lose its leading zero and
  // print "12.5".
  const std::string price = Msg({{1, Sub("$0.$1$2 $3", {Math(kTyI64, "a 1000000 //", {micros}),
                                                        Math(kTyI64, "a 100000 // 10 %", {micros}),
                                                        Math(kTyI64, "a 10000 // 10 %", {micros}),
                                                        Ty(kTyS, P(1, {4, 2}))})}});
  // The star is given as its three UTF-8 bytes in hex; the expected text has the same bytes in
  // octal. That text also contains a parenthesis followed by a quote, hence the raw string
  // delimiter x.
  const std::string rating =
      Msg({{1, Sub("$0 \xe2\x98\x85 ($1 reviews)", {Ty(kTyD, P(1, {5})), Ty(kTyI32, P(1, {6}))})}});
  // round drops whatever fraction 0.15 * 100 leaves in float, so the text shows 15. The percent
  // sign after $0 is plain text.
  const std::string discount =
      Msg({{1, Sub("-$0%", {Math(kTyF, "a 100 * round", {P(1, {10})})})}});
  // Only a count of exactly 1 takes the singular text. Every other count falls through to
  // otherwise, which prints the number.
  const std::string items = Msg({{1, Choose({When(BinOp("EQUAL", Count(P(1, {2})), N(1)), S("1 item"))},
                                            Sub("$0 items", {Count(P(1, {2}))}))}});
  CheckRows({
      {"a formatted price", TransformOf(price),
       Input("Entity", R"(price { micros: 12050000 currency_code: "EUR" })"),
       Decoded("Text", R"(text: "12.05 EUR")")},
      {"a rating with its review count", TransformOf(rating),
       Input("Entity", R"(rating: 4.5 review_count: 123)"),
       Decoded("Text", R"x(text: "4.5 \342\230\205 (123 reviews)")x")},
      {"a discount in percent", TransformOf(discount), Input("Entity", "discount: 0.15"),
       Decoded("Text", R"(text: "-15%")")},
      {"one item", TransformOf(items), Input("EntityList", R"(entities { id: "x" })"),
       Decoded("Text", R"(text: "1 item")")},
      {"three items", TransformOf(items), Groceries(), Decoded("Text", R"(text: "3 items")")},
  });
}

TEST(ComponentsTest, ConditionalTexts) {
  // The order of the cases decides: "in_stock: true stock: 3" matches the first and never reaches
  // the stock number. An unset stock reads as 0, so "in_stock: false" alone is sold out, while
  // "stock: 2" fails both cases and is printed.
  const std::string subtitle =
      Msg({{1, Choose({When(P(1, {8}), S("In stock")),
                       When(BinOp("LESS_OR_EQUAL", Ty(kTyU32, P(1, {11})), N(0)), S("Sold out"))},
                      Sub("Only $0 left", {Ty(kTyU32, P(1, {11}))}))}});
  // Two lines for titles of more than 12 characters (characters, not bytes).
  const std::string title = Ty(kTyS, P(1, {2}));
  // The function takes and returns messages, so the title is wrapped as field 1 of the input and
  // the count is read from field 1 of the result.
  const std::string chars = FieldOf(Ffi("utf8_character_count", Msg({{1, title}})), 1);
  // The short title has 12 characters but 15 bytes, as three of its letters take two bytes each.
  // It sits right on the limit: 12 is not greater than 12 and gives one line, whereas a byte count
  // would give two. "Sourdough bread" has 15 characters and gets two lines.
  const std::string lines = Msg({{1, title},
                                 {3, Choose({When(BinOp("GREATER", Ty(kTyI32, chars), N(12)), N(2))}, N(1))}});
  CheckRows({
      {"in stock", TransformOf(subtitle), Input("Entity", "in_stock: true stock: 3"),
       Decoded("Text", R"(text: "In stock")")},
      {"sold out", TransformOf(subtitle), Input("Entity", "in_stock: false"),
       Decoded("Text", R"(text: "Sold out")")},
      {"a few left", TransformOf(subtitle), Input("Entity", "stock: 2"),
       Decoded("Text", R"(text: "Only 2 left")")},
      {"a short title on one line, though longer in bytes", TransformOf(lines),
       Input("Entity", R"(title: "Cr\303\250me br\303\273l\303\251e")"),
       Decoded("Text", R"(text: "Cr\303\250me br\303\273l\303\251e" max_lines: 1)")},
      {"a long title on two lines", TransformOf(lines), Input("Entity", R"(title: "Sourdough bread")"),
       Decoded("Text", R"(text: "Sourdough bread" max_lines: 2)")},
  });
}

TEST(ComponentsTest, LookupsTemplatesAndData) {
  // Indexes the entities with the list's own selected field and takes the title of the result.
  // Index 1 is the second entity, Bread.
  const std::string selected =
      Msg({{1, FieldOf(BinOp("INDEX", P(1, {2}), Ty(kTyI32, P(1, {5}))), 2)}});
  // Written by hand because P makes only field_tag steps, and the second step here is a map key.
  const std::string label = Msg({{1, "variable_value { variable_id: 1 steps { field_tag: 3 } steps "
                                     "{ map_key { " + S("color") + " } } }"}});
  // Fill an element template: replace its text, append a row to its children.
  const std::string element_template =
      Input("Element", R"(kind: 3 text { text: "placeholder" color: 7 } children { kind: 9 })");
  // The two updates act differently on the template. The text, typed kTyMsg, replaces the old one
  // as a whole, so color 7 is gone from the expected result. The children, typed kTyList, are
  // added after the existing child of kind 9. The accumulator id 20 stays clear of input variable
  // 1 and of Map's 10 to 12.
  const std::string filled =
      "update_value { accumulator_variable_id: 20 base { " + Const(BytesField(1, element_template)) +
      " } updates { " +
      Msg({{2, Ty(kTyMsg, Msg({{1, Ty(kTyS, P(1, {1}))}}))},
           {4, Ty(kTyList, Msg({{1, N(2)}, {2, Msg({{1, P(1, {2, 3})}})}}))}}) +
      " } }";
  // The entity's id serves as the bytes to encode: the two bytes of "e1" become "ZTE=", with one
  // padding sign. The encoded text is field 1 of the function's result and goes into the address
  // through $0.
  const std::string data_url =
      Msg({{3, Msg({{1, Sub("data:image/png;base64,$0",
                            {Ty(kTyS, FieldOf(Ffi("base64_encode", Msg({{1, P(1, {1})}})), 1))})}})}});
  CheckRows({
      {"the selected entity's title", TransformOf(selected), Groceries(),
       Decoded("Text", R"(text: "Bread")")},
      {"a label by its key", TransformOf(label), Groceries(), Decoded("Text", R"(text: "green")")},
      {"a filled template", TransformOf(filled),
       Input("EntityList", R"(title: "Basket" entities { id: "e1" subtitle: "fresh" })"),
       Decoded("Element", R"(kind: 3 text { text: "Basket" } children { kind: 9 } )"
                          R"(children { kind: 2 text { text: "fresh" } })")},
      {"an image as a data address", TransformOf(data_url), Input("Entity", R"(id: "e1")"),
       Decoded("Element", R"(image { url: "data:image/png;base64,ZTE=" })")},
  });
}

}  // namespace
}  // namespace vistreo::pirrel::testing
