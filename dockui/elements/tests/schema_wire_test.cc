// The element, command, template and output schemas on the wire: fixtures in
// text form encoded with protoc, parsed by the generated classes, checked and
// written back.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/elements/shared_extension_registry.h"
#include "mobile/skein/brackle/contrib/flare_type.pb.h"
#include "mobile/skein/brackle/contrib/skein_properties.pb.h"
#include "mobile/skein/brackle/contrib/svg_type.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "search/rendering/zembla/elements.pb.h"
#include "search/rendering/zembla/elements/apis/contrib/commands.pb.h"
#include "search/rendering/zembla/elements/apis/shared/properties.pb.h"
#include "search/rendering/zembla/elements/apis/surfaces/orrindaleglanceable/commands.pb.h"
#include "search/rendering/zembla/elements/theme.pb.h"
#include "vistreo/elements/accessibility_properties.pb.h"
#include "vistreo/elements/animated_vector_type.pb.h"
#include "vistreo/elements/cell_type.pb.h"
#include "vistreo/elements/collection_type.pb.h"
#include "vistreo/elements/command_properties.pb.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/element.pb.h"
#include "vistreo/elements/element_commands.pb.h"
#include "vistreo/elements/image.pb.h"
#include "vistreo/elements/image_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/logging_properties.pb.h"
#include "vistreo/elements/ripple_effect_properties.pb.h"
#include "vistreo/elements/shadow_style_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/template_config.pb.h"
#include "vistreo/elements/text.pb.h"
#include "vistreo/elements/text_type.pb.h"
#include "vistreo/elements/transition_properties.pb.h"
#include "vistreo/pirrel/transform.pb.h"

namespace {

using dockui::protocol::testing::ProtocTool;
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;
namespace ve = vistreo::elements;
namespace contrib = mobile::skein::brackle::contrib;
namespace zembla = search::rendering::zembla::elements;

// The schema files given to protoc for the encodes made with the shared tool. A type named in a
// fixture has to be declared in one of these files or in something they import. The last one holds
// the elements_raw_wire types, which write fields the parsed classes do not declare, or declare
// differently.
const std::vector<std::string> kFiles = {
    "vistreo/elements/element.proto",
    "vistreo/elements/container_type.proto",
    "vistreo/elements/cell_type.proto",
    "vistreo/elements/text_type.proto",
    "vistreo/elements/image_type.proto",
    "vistreo/elements/collection_type.proto",
    "vistreo/elements/component_type.proto",
    "vistreo/elements/animated_vector_type.proto",
    "vistreo/elements/layout_properties.proto",
    "vistreo/elements/style_properties.proto",
    "vistreo/elements/command_properties.proto",
    "vistreo/elements/accessibility_properties.proto",
    "vistreo/elements/transition_properties.proto",
    "vistreo/elements/shadow_style_properties.proto",
    "vistreo/elements/element_commands.proto",
    "mobile/skein/brackle/contrib/flare_type.proto",
    "mobile/skein/brackle/contrib/svg_type.proto",
    "mobile/skein/brackle/contrib/skein_properties.proto",
    "search/rendering/zembla/elements/theme.proto",
    "search/rendering/zembla/elements/apis/contrib/commands.proto",
    "search/rendering/zembla/elements/apis/shared/properties.proto",
    "search/rendering/zembla/elements/apis/surfaces/orrindaleglanceable/commands.proto",
    "elements_raw_wire.proto",
};

// Names the generated classes of files that the tests reach only by full name,
// so that their descriptors are linked into the generated pool.
void linkSchemas() {
  namespace glanceable = search::rendering::zembla::elements::apis::surfaces::orrindaleglanceable::commands;
  namespace contrib_commands = search::rendering::zembla::elements::apis::contrib::commands;
  // Calling descriptor() refers to a symbol of the generated file, which keeps that file in a
  // static link; without it a lookup by name could find nothing. ASSERT_NE returns from the
  // enclosing function without a value, so this helper has to return void.
  for (const Descriptor* descriptor :
       {glanceable::ClientInputCommand::descriptor(), contrib_commands::PlayTtsCommand::descriptor(),
        search::rendering::zembla::elements::theme::ThemeMap::descriptor()}) {
    ASSERT_NE(descriptor, nullptr);
  }
}

// The tool is built on first use, shared by the tests, and not deleted, so no destructor runs at
// exit. Linking the schemas is part of that first call. SYS_TEST_SOURCE_DIR has to be set in the
// environment by then, since it gives the testdata root.
ProtocTool& protoc() {
  static ProtocTool* tool = [] {
    linkSchemas();
    auto roots = ProtocTool::dockuiRoots();
    roots.push_back(std::string(std::getenv("SYS_TEST_SOURCE_DIR")) + "/testdata");
    return new ProtocTool(std::move(roots));
  }();
  return *tool;
}

// Makes an empty message of a type known only by its full name. The factory's prototype stays with
// the factory; New() makes a separate object that the caller owns. A name that is not linked into
// the generated pool gives null, which runRows reports together with the type's name.
std::unique_ptr<Message> newMessage(const std::string& type) {
  const Descriptor* descriptor = DescriptorPool::generated_pool()->FindMessageTypeByName(type);
  if (descriptor == nullptr) return nullptr;
  return std::unique_ptr<Message>(MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

// The returned set lives inside the message, so it and pointers into it are good only while the
// message lives and is not changed.
const UnknownFieldSet& unknown(const Message& m) { return m.GetReflection()->GetUnknownFields(m); }

// The one unknown field of `m`; fails the test when there is not exactly one.
const UnknownField* onlyUnknown(const Message& m) {
  // ADD_FAILURE records the failure and carries on, which suits a function that returns a value,
  // where an ASSERT would not compile. Callers therefore have to test the result for null before
  // they use it.
  if (unknown(m).field_count() != 1) {
    ADD_FAILURE() << "unknown fields: " << unknown(m).field_count();
    return nullptr;
  }
  return &unknown(m).field(0);
}

// An unchecked downcast. It holds because newMessage takes its prototypes from the generated
// factory, whose objects are of the generated classes; M has to be the class that the row's type
// names, and nothing here catches a mismatch.
template <class M>
const M& as(const Message& m) {
  return static_cast<const M&>(m);
}

// One fixture: its parts are encoded by protoc, each as its own type, and
// concatenated (a later part arrives after an earlier one); the bytes are
// parsed as `type`, checked, and written back.
struct Part {
  // The type protoc encodes the text as. It may differ from the row's type: a raw type can write
  // bytes that the row's own schema could not express in text form.
  std::string type;
  std::string text;
};

// One case of the round trip. The check runs on the parsed message before it is written back. A
// row leaves out the last function when its input should come back byte for byte, and gives it
// when the parse drops, moves or repacks something.
struct Row {
  const char* name;
  const char* type;
  std::vector<Part> parts;
  std::function<void(const Message&, const std::string& bytes)> check;
  // The bytes that writing the message back gives; empty means the input.
  std::function<std::string()> written = nullptr;
};

// Protobuf reads concatenated encodings as a merge: singular fields of the later part win,
// repeated ones are appended, and untouched ones stay. This is how a row sets the order of
// arrival, because within one part protoc writes the fields by number.
std::string encodeParts(const std::vector<Part>& parts) {
  std::string bytes;
  for (const auto& part : parts) bytes += protoc().encode(part.type, part.text, kFiles);
  return bytes;
}

// An ASSERT that fails here leaves the function and skips the remaining rows, while a failed
// EXPECT lets them run. An ASSERT inside a row's check leaves only that lambda, so the bytes are
// still compared afterwards.
void runRows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = encodeParts(row.parts);
    // No bytes at all would parse as an empty message of nearly any type, so without this a failed
    // encode could pass for a valid input.
    ASSERT_FALSE(bytes.empty());
    auto message = newMessage(row.type);
    ASSERT_NE(message, nullptr) << row.type;
    ASSERT_TRUE(message->ParseFromString(bytes));
    row.check(*message, bytes);
    // The comparison is on bytes, not on fields, so it also covers the order of fields, packing
    // and unknown data, which a comparison of accessors would miss.
    EXPECT_EQ(message->SerializeAsString(), row.written ? row.written() : bytes);
  }
}

TEST(ElementSchemaWireTest, FixturesRoundTrip) {
  // The color is 0xff0000ff, above the largest signed 32-bit number, so the decoded value also
  // shows that the upper bit survives as part of an unsigned number.
  const std::string ripple = "color: 4278190335 radius: 12";
  runRows({
      // Undeclared property fields stay unknown and are written back as they came.
      {"ripple and logging bytes in Properties stay unknown",
       "vistreo.elements.Properties",
       {{"elements_raw_wire.PropertiesWithCarried", "ripple { " + ripple + " } logging: \"\\x08\\x01\""}},
       [&](const Message& m, const std::string&) {
         // Unknown fields are kept in order of arrival. protoc wrote the lower number first, so
         // index 0 is the ripple and index 1 the logging bytes. The count is asserted because the
         // indexing below depends on it.
         const auto& fields = unknown(m);
         ASSERT_EQ(fields.field_count(), 2);
         EXPECT_EQ(fields.field(0).number(), 188911708);
         EXPECT_EQ(fields.field(0).type(), UnknownField::TYPE_LENGTH_DELIMITED);
         // A length-delimited unknown field holds exactly the encoding of the nested message, so
         // the payload can be parsed later by whoever knows its type.
         ve::RippleEffectProperties decoded;
         ASSERT_TRUE(decoded.ParseFromString(fields.field(0).length_delimited()));
         EXPECT_EQ(decoded.color(), 4278190335u);
         EXPECT_EQ(decoded.radius(), 12);
         EXPECT_EQ(fields.field(1).number(), 255496645);
         EXPECT_EQ(fields.field(1).length_delimited(), "\x08\x01");
       }},
      {"ripple bytes inside StylePropertiesExtensions stay unknown",
       "vistreo.elements.Properties",
       {{"elements_raw_wire.PropertiesWithCarried",
         "styleProperties { opacity: 0.5 stylePropertiesExtensions { ripple { color: 7 } } }"}},
       [](const Message& m, const std::string&) {
         const auto& properties = as<ve::Properties>(m);
         // Nothing is unknown at this level, because styleProperties is a linked extension and
         // resolves during the parse. The ripple sits further down, in the extensions message of
         // the style, and unknown fields stay with the message they arrived in.
         EXPECT_EQ(unknown(m).field_count(), 0);
         ASSERT_TRUE(properties.HasExtension(ve::styleProperties));
         const auto& style = properties.GetExtension(ve::styleProperties);
         EXPECT_FLOAT_EQ(style.opacity(), 0.5f);
         const UnknownField* carried = onlyUnknown(style.stylepropertiesextensions());
         ASSERT_NE(carried, nullptr);
         EXPECT_EQ(carried->number(), 188911708);
         EXPECT_EQ(carried->length_delimited(), "\x08\x07");  // color: 7
       }},
      // One-of groups keep the member that arrived last.
      {"AnimatedVectorTypeSource animation then url keeps url",
       "vistreo.elements.AnimatedVectorTypeSource",
       {{"vistreo.elements.AnimatedVectorTypeSource", "animation: \"{}\""},
        {"vistreo.elements.AnimatedVectorTypeSource", "url: \"https://a/b.json\""}},
       [](const Message& m, const std::string&) {
         // Parsing url clears the animation that came before it in the same one-of. The cleared
         // member is gone from the message, so the bytes written back hold the url alone and are
         // shorter than the input.
         const auto& source = as<ve::AnimatedVectorTypeSource>(m);
         EXPECT_EQ(source.source_case(), ve::AnimatedVectorTypeSource::kUrl);
         EXPECT_EQ(source.url(), "https://a/b.json");
         EXPECT_FALSE(source.has_animation());
       },
       [] { return protoc().encode("vistreo.elements.AnimatedVectorTypeSource", "url: \"https://a/b.json\"", kFiles); }},
      {"AnimatedVectorTypeSource url then animation keeps animation",
       "vistreo.elements.AnimatedVectorTypeSource",
       {{"vistreo.elements.AnimatedVectorTypeSource", "url: \"https://a/b.json\""},
        {"vistreo.elements.AnimatedVectorTypeSource", "animation: \"{}\""}},
       [](const Message& m, const std::string&) {
         // The same two parts in reverse order. Together with the row before, this shows that
         // arrival decides which member stays, not the field number or the order of declaration.
         EXPECT_EQ(as<ve::AnimatedVectorTypeSource>(m).source_case(), ve::AnimatedVectorTypeSource::kAnimation);
       },
       [] { return protoc().encode("vistreo.elements.AnimatedVectorTypeSource", "animation: \"{}\"", kFiles); }},
      {"StyleRun weight then weightLabel keeps the label",
       "vistreo.elements.StyleRun",
       {{"vistreo.elements.StyleRun", "startIndex: 2 weight: 700"},
        {"vistreo.elements.StyleRun", "weightLabel: FONT_WEIGHT_BOLD"}},
       [](const Message& m, const std::string&) {
         // Only the one-of member of the first part is displaced. The cleared weight reads 0
         // instead of 700, while startIndex lies outside the one-of and keeps its 2 through the
         // merge, so the expected bytes hold both startIndex and the label.
         const auto& run = as<ve::StyleRun>(m);
         EXPECT_EQ(run.fontWeight_case(), ve::StyleRun::kWeightLabel);
         EXPECT_EQ(run.weightlabel(), ve::FONT_WEIGHT_BOLD);
         EXPECT_EQ(run.weight(), 0u);
         EXPECT_EQ(run.startindex(), 2u);
       },
       [] { return protoc().encode("vistreo.elements.StyleRun", "startIndex: 2 weightLabel: FONT_WEIGHT_BOLD", kFiles); }},
      {"LinearGradient angle then line keeps the line",
       "vistreo.elements.LinearGradient",
       {{"vistreo.elements.LinearGradient", "angle: 45"},
        {"vistreo.elements.LinearGradient", "line { start { x: 0 y: 1 } end { x: 1 y: 0 } }"}},
       [](const Message& m, const std::string&) {
         // A message member displaces a scalar one in the same way. The start point's y of 1 shows
         // that the nested content was read, not just that the member was selected.
         const auto& gradient = as<ve::LinearGradient>(m);
         EXPECT_EQ(gradient.gradientLine_case(), ve::LinearGradient::kLine);
         EXPECT_FLOAT_EQ(gradient.line().start().y(), 1.0f);
       },
       [] {
         // The angle of 45 does not appear here: once displaced it leaves no trace, not even as an
         // unknown field.
         return protoc().encode("vistreo.elements.LinearGradient", "line { start { x: 0 y: 1 } end { x: 1 y: 0 } }",
                                kFiles);
       }},
      {"TransitionInitialFinalValue float then point keeps the point",
       "vistreo.elements.TransitionInitialFinalValue",
       {{"vistreo.elements.TransitionInitialFinalValue", "floatValue: 0.25"},
        {"vistreo.elements.TransitionInitialFinalValue", "pointValue { x: 3 }"}},
       [](const Message& m, const std::string&) {
         // The point takes the place of the float although it sets x alone; what counts is that
         // the member arrived, not how much of it is filled.
         const auto& value = as<ve::TransitionInitialFinalValue>(m);
         EXPECT_EQ(value.value_case(), ve::TransitionInitialFinalValue::kPointValue);
         EXPECT_FALSE(value.has_floatvalue());
       },
       [] { return protoc().encode("vistreo.elements.TransitionInitialFinalValue", "pointValue { x: 3 }", kFiles); }},
      // Enum numbers that the enum does not list leave the field unset.
      {"TextAlignment 99 is kept as an unknown varint",
       "vistreo.elements.AttributedString",
       {{"elements_raw_wire.AttributedString", "alignment: 99"}},
       [](const Message& m, const std::string&) {
         // A closed enum cannot hold 99, so the parser leaves the field unset and puts the number
         // among the unknown fields. The accessor then gives the default, and has_alignment() is
         // how a caller can tell that no usable value came.
         const auto& text = as<ve::AttributedString>(m);
         EXPECT_FALSE(text.has_alignment());
         EXPECT_EQ(text.alignment(), ve::TEXT_ALIGNMENT_UNKNOWN);
         const UnknownField* kept = onlyUnknown(m);
         ASSERT_NE(kept, nullptr);
         // The number and the wire type are kept along with the value. That is enough to write the
         // field back as it came, so this row expects its input unchanged.
         EXPECT_EQ(kept->number(), 3);
         EXPECT_EQ(kept->type(), UnknownField::TYPE_VARINT);
         EXPECT_EQ(kept->varint(), 99u);
       }},
      {"DataStoreMutation type 7 reads UNKNOWN and is kept",
       "search.rendering.zembla.elements.DataStoreMutation",
       {{"elements_raw_wire.DataStoreMutation", "type: 7"}},
       [](const Message& m, const std::string&) {
         // Code that switches on type() sees UNKNOWN for a number it does not know; the batch
         // update of ElementsTestHost would take its default branch for it. The 7 itself can be
         // seen only among the unknown fields.
         EXPECT_EQ(as<zembla::DataStoreMutation>(m).type(), zembla::UNKNOWN_DATA_STORE_MUTATION_TYPE);
         ASSERT_NE(onlyUnknown(m), nullptr);
       }},
      // Packed repeated scalars are read and written back unpacked.
      {"packed colorFilter is read and written unpacked",
       "mobile.skein.brackle.contrib.SkeinProperties",
       {{"elements_raw_wire.SkeinProperties", "colorFilter: [1, 0, 0.5]"}},
       [](const Message& m, const std::string&) {
         // Packed, the three values share one tag and one length; unpacked, each value has its own
         // tag. Parsers take both forms for a repeated scalar whatever the schema says, so the
         // declaration decides only how the values are written.
         const auto& skein = as<contrib::SkeinProperties>(m);
         ASSERT_EQ(skein.colorfilter_size(), 3);
         EXPECT_FLOAT_EQ(skein.colorfilter(2), 0.5f);
         // The fixture does not mention this field, so the value comes from the default declared
         // in the schema.
         EXPECT_EQ(skein.clipbehavior(), contrib::CLIP_BEHAVIOR_HARD_EDGE);
       },
       [] {
         // Encoded with the declared type instead of the raw one, which gives the unpacked form of
         // the same three values. The input is therefore not what comes back.
         return protoc().encode("mobile.skein.brackle.contrib.SkeinProperties", "colorFilter: [1, 0, 0.5]", kFiles);
       }},
      {"packed traits are read and written unpacked",
       "vistreo.elements.AccessibilityProperties",
       {{"elements_raw_wire.AccessibilityProperties", "traits: [2, 13]"}},
       [](const Message& m, const std::string&) {
         // The raw type gives the traits as numbers. 2 is the button trait and 13 the header
         // trait, as the names in the expected bytes show, and their order is kept.
         const auto& accessibility = as<ve::AccessibilityProperties>(m);
         ASSERT_EQ(accessibility.traits_size(), 2);
         EXPECT_EQ(accessibility.traits(1), ve::ACCESSIBILITY_TRAIT_HEADER);
       },
       [] {
         return protoc().encode("vistreo.elements.AccessibilityProperties",
                                "traits: ACCESSIBILITY_TRAIT_BUTTON traits: ACCESSIBILITY_TRAIT_HEADER", kFiles);
       }},
      {"unpacked traits round trip",
       "vistreo.elements.AccessibilityProperties",
       {{"vistreo.elements.AccessibilityProperties", "label: \"Play\" traits: ACCESSIBILITY_TRAIT_BUTTON"}},
       [](const Message& m, const std::string&) {
         // With the declared type the input is already unpacked, so this row needs no separate
         // expected bytes.
         EXPECT_EQ(as<ve::AccessibilityProperties>(m).traits_size(), 1);
       }},
      // Commands ride as undeclared fields of the envelope.
      {"a Command holding a DelayedCommand keeps it whole",
       "vistreo.elements.Command",
       {{"elements_raw_wire.CommandWithDelayed", "delayed { delaySeconds: 0.5 command {} }"}},
       [](const Message& m, const std::string&) {
         // The envelope does not declare the command's kind, so its field number is what tells
         // which command it carries, and the payload has to be parsed separately.
         const UnknownField* kind = onlyUnknown(m);
         ASSERT_NE(kind, nullptr);
         EXPECT_EQ(kind->number(), 182590845);
         ve::DelayedCommand delayed;
         ASSERT_TRUE(delayed.ParseFromString(kind->length_delimited()));
         EXPECT_FLOAT_EQ(delayed.delayseconds(), 0.5f);
         // An empty nested message is still sent, as a tag and a length of zero. Presence survives
         // although there is no content.
         EXPECT_TRUE(delayed.has_command());
       }},
      {"TransformEntityCommand keeps field 2 as unknown bytes",
       "vistreo.elements.TransformEntityCommand",
       {{"elements_raw_wire.TransformEntityCommand",
         "identifier: \"cart\" transform: \"\\x0a\\x02\\x08\\x01\" arguments: \"\\x08\\x05\""}},
       [](const Message& m, const std::string&) {
         // Declared and undeclared fields of one message part ways here: identifier and arguments
         // are read through accessors, while the transform has to be fetched from the unknown
         // fields.
         const auto& command = as<ve::TransformEntityCommand>(m);
         EXPECT_EQ(command.identifier(), "cart");
         EXPECT_TRUE(command.has_arguments());
         EXPECT_EQ(command.arguments().SerializeAsString(), "\x08\x05");
         const UnknownField* transform = onlyUnknown(m);
         ASSERT_NE(transform, nullptr);
         EXPECT_EQ(transform->number(), 2);
         // The bytes read as field 1 with length 2 (0x0a is 1 << 3 | 2), holding field 1 as the
         // varint 1. They come through untouched, since nothing in the parse looks inside an
         // unknown field.
         EXPECT_EQ(transform->length_delimited(), "\x0a\x02\x08\x01");
       },
       // Declared fields are written first, then the unknown ones.
       [] {
         // Two calls are needed to put the transform last. A single call would order the fields by
         // number, which is the order of the input and not that of the written message.
         return protoc().encode("elements_raw_wire.TransformEntityCommand",
                                "identifier: \"cart\" arguments: \"\\x08\\x05\"", kFiles) +
                protoc().encode("elements_raw_wire.TransformEntityCommand",
                                "transform: \"\\x0a\\x02\\x08\\x01\"", kFiles);
       }},
      {"DataStoreMutation without a type is UNKNOWN",
       "search.rendering.zembla.elements.DataStoreMutation",
       {{"search.rendering.zembla.elements.DataStoreMutation", "dataStoreKey: \"k\""}},
       [](const Message& m, const std::string&) {
         // Here UNKNOWN comes from the default of an absent field. The row with type 7 reads the
         // same through type() and has_type(); the difference is that an unrecognized number
         // leaves an unknown field behind.
         const auto& mutation = as<zembla::DataStoreMutation>(m);
         EXPECT_FALSE(mutation.has_type());
         EXPECT_EQ(mutation.type(), zembla::UNKNOWN_DATA_STORE_MUTATION_TYPE);
       }},
      {"DataStoreMutation type 2 is DELETE",
       "search.rendering.zembla.elements.DataStoreMutation",
       {{"search.rendering.zembla.elements.DataStoreMutation", "dataStoreKey: \"k\" type: DELETE"}},
       [](const Message& m, const std::string&) {
         EXPECT_EQ(as<zembla::DataStoreMutation>(m).type(), zembla::DELETE);
       }},
      {"a theme map payload resolves as the theme extension",
       "search.rendering.zembla.elements.DataStoreMutationPayload",
       {{"search.rendering.zembla.elements.DataStoreMutationPayload",
         "[search.rendering.zembla.elements.theme.ThemePayload.themeMap] { themes { key: 1 value { value: \"d\" } } "
         "themeHashKey: \"h\" }"}},
       [](const Message& m, const std::string&) {
         const auto& payload = as<zembla::DataStoreMutationPayload>(m);
         namespace theme = search::rendering::zembla::elements::theme;
         // The extension is declared in the scope of ThemePayload, so both the bracketed name in
         // the text and the C++ identifier go through that message. Here it is attached to the
         // mutation's payload.
         ASSERT_TRUE(payload.HasExtension(theme::ThemePayload::themeMap));
         EXPECT_EQ(payload.GetExtension(theme::ThemePayload::themeMap).themes().at(1).value(), "d");
       }},
      // Host commands and the logging properties.
      {"ClientInputCommand carries the client input whole",
       "search.rendering.zembla.elements.apis.surfaces.orrindaleglanceable.commands.ClientInputCommand",
       {{"elements_raw_wire.ClientInputCommand", "clientInput { clientInputName: \"ui.TAP\" extra: 3 }"}},
       [](const Message& m, const std::string&) {
         namespace glanceable = search::rendering::zembla::elements::apis::surfaces::orrindaleglanceable::commands;
         // The extra field is undeclared in the nested client input and stays there. A count taken
         // on the outer command would not show it, because unknown fields are not gathered at the
         // top.
         const auto& command = as<glanceable::ClientInputCommand>(m);
         EXPECT_EQ(command.clientinput().clientinputname(), "ui.TAP");
         EXPECT_EQ(unknown(command.clientinput()).field_count(), 1);
       }},
      // Field 6 shares the markup's one-of: the later of the two holds.
      {"PlayTtsCommand: field 6 after the markup clears it",
       "search.rendering.zembla.elements.apis.contrib.commands.PlayTtsCommand",
       {{"elements_raw_wire.PlayTtsCommand", "tts: \"hi\" ssml: \"<speak/>\" inputPath: \"p\" other: \"o\""}},
       [](const Message& m, const std::string&) {
         namespace contrib_commands = search::rendering::zembla::elements::apis::contrib::commands;
         // The text sets both ssml and other, which text format refuses for two members of one
         // one-of, so it is written with the raw type. Within this single part protoc orders
         // fields by number, which makes field 6 arrive after the markup.
         const auto& command = as<contrib_commands::PlayTtsCommand>(m);
         EXPECT_EQ(command.speech_case(), contrib_commands::PlayTtsCommand::kOtherSpeech);
         EXPECT_FALSE(command.has_ssml());
         EXPECT_EQ(command.tts(), "hi");
         EXPECT_EQ(command.inputpath(), "p");
         // Field 6 is declared as a member of the one-of, so it is not left among the unknown
         // fields; the markup it displaced is not kept there either.
         EXPECT_EQ(unknown(m).field_count(), 0);
       },
       [] { return protoc().encode("elements_raw_wire.PlayTtsCommand", "tts: \"hi\" inputPath: \"p\" other: \"o\"", kFiles); }},
      {"PlayTtsCommand: the markup after field 6 holds",
       "search.rendering.zembla.elements.apis.contrib.commands.PlayTtsCommand",
       {{"elements_raw_wire.PlayTtsCommand", "tts: \"hi\" other: \"o\""},
        {"elements_raw_wire.PlayTtsCommand", "ssml: \"<speak/>\""}},
       [](const Message& m, const std::string&) {
         namespace contrib_commands = search::rendering::zembla::elements::apis::contrib::commands;
         // The markup has the lower number, so it needs a part of its own to arrive after field 6.
         // tts is outside the one-of and is carried over from the first part.
         const auto& command = as<contrib_commands::PlayTtsCommand>(m);
         EXPECT_EQ(command.speech_case(), contrib_commands::PlayTtsCommand::kSsml);
         EXPECT_EQ(command.ssml(), "<speak/>");
       },
       [] { return protoc().encode("elements_raw_wire.PlayTtsCommand", "tts: \"hi\" ssml: \"<speak/>\"", kFiles); }},
      {"veLoggingProperties resolves inside LoggingProperties",
       "vistreo.elements.LoggingProperties",
       {{"elements_raw_wire.LoggingProperties",
         "veLoggingProperties { veId: 7 clickTracking: 1 veForExtensions { flexCardData: \"\\x08\\x01\" } }"}},
       [](const Message& m, const std::string&) {
         namespace shared = search::rendering::zembla::elements::apis::shared::properties;
         const auto& logging = as<ve::LoggingProperties>(m);
         ASSERT_TRUE(logging.HasExtension(shared::veLoggingProperties));
         const auto& ve = logging.GetExtension(shared::veLoggingProperties);
         EXPECT_EQ(ve.veid(), 7);
         // The fixture does not set the index, so this is the declared default of -1, which is
         // distinct from a real index of 0.
         EXPECT_EQ(ve.elementindex(), -1);
         EXPECT_EQ(ve.clicktracking(), shared::VeLoggingProperties::TRACK_CLICKS);
         // The card data is undeclared in this innermost message and is kept there as one unknown
         // field, although the extension around it resolved.
         EXPECT_EQ(unknown(ve.veforextensions()).field_count(), 1);
       }},
      // An extension inside an extension inside an extension resolves in one parse.
      {"borderImageProcessor resolves inside an image type",
       "vistreo.elements.Element",
       {{"vistreo.elements.Element",
         "type { [vistreo.elements.imageType] { image { sources { url: \"a\" } sources { imageData: \"b\" } "
         "processor { [vistreo.elements.borderImageProcessor] { circular: true imageTint { blendMode: "
         "BLEND_MODE_SRC_IN } } } } } } childElements { type { [vistreo.elements.containerType] {} } }"}},
       [](const Message& m, const std::string&) {
         const auto& element = as<ve::Element>(m);
         // GetExtension gives a default instance when the extension is absent. If imageType had
         // not resolved, the image would therefore be empty and the count below would fail,
         // without a crash.
         const auto& image = element.type().GetExtension(ve::imageType).image();
         ASSERT_EQ(image.sources_size(), 2);
         // The two sources use different members of their one-of. Each element of a repeated field
         // has its own state, so the url of the first does not affect the second.
         EXPECT_EQ(image.sources(1).source_case(), ve::ImageSource::kImageData);
         ASSERT_TRUE(image.processor().HasExtension(ve::borderImageProcessor));
         const auto& border = image.processor().GetExtension(ve::borderImageProcessor);
         EXPECT_EQ(border.corners_case(), ve::BorderImageProcessor::kCircular);
         EXPECT_EQ(border.imagetint().blendmode(), ve::BLEND_MODE_SRC_IN);
         // The container type has an empty body, and its presence alone gives the child its kind.
         EXPECT_TRUE(element.childelements(0).type().HasExtension(ve::containerType));
         // An extension that the parser could not find would be left here as an unknown field, so
         // a count of zero confirms that it resolved inside the nested message too.
         EXPECT_EQ(unknown(image.processor()).field_count(), 0);
       }},
      {"a component carries its model and entities config as unknown fields",
       "vistreo.elements.ComponentType",
       {{"elements_raw_wire.ComponentType",
         "templateConfig { [vistreo.elements.pirrelTemplateConfig] { transform: \"\\x0a\\x00\" } } "
         "model { input: \"input\" later: \"later\" } "
         "entitiesConfig { local { mappings { identifier: \"e\" resultField: 4 } resultField: 3 } }"}},
       [](const Message& m, const std::string&) {
         const auto& component = as<ve::ComponentType>(m);
         // The length is spelled out because the second byte is zero; a plain literal would end at
         // it and compare as the single byte 0x0a.
         EXPECT_EQ(component.templateconfig().GetExtension(ve::pirrelTemplateConfig).transform(),
                   std::string("\x0a\x00", 2));
         ASSERT_EQ(unknown(component.model()).field_count(), 2);
         EXPECT_EQ(unknown(component.model()).field(0).length_delimited(), "input");
         // The configuration is handled in two steps: its local part arrives as an unknown field
         // and is then parsed as a LocalEntitiesConfig. The mapping's field 4 and the overall
         // field 3 are separate settings at different levels.
         const UnknownField* local = onlyUnknown(component.entitiesconfig());
         ASSERT_NE(local, nullptr);
         ve::LocalEntitiesConfig config;
         ASSERT_TRUE(config.ParseFromString(local->length_delimited()));
         EXPECT_EQ(config.mappings(0).identifier(), "e");
         EXPECT_EQ(config.resultfield(), 3);
       }},
      {"FlexCardData-like opaque bytes round trip",
       "vistreo.pirrel.Transform",
       {{"elements_raw_wire.Opaque", "name: \"n\" count: -3 mask: 7 nested: \"\\x08\\x01\""}},
       [](const Message& m, const std::string&) { EXPECT_EQ(unknown(m).field_count(), 4); }},
  });
}

// A transform written against the engine's own schema passes through the
// app's field-less message unchanged.
TEST(ElementSchemaWireTest, TransformRoundTripsThroughTheEmptyMessage) {
  // The engine's schema declares fields for this message and the app's declares none, both under
  // the same full name. This encode therefore uses a tool with the engine's root alone, not the
  // shared one.
  ProtocTool engine({EXPRCORE_PROTO_ROOT});
  const std::string bytes =
      engine.encode("vistreo.pirrel.Transform",
                    "types { id: 1 kind: PIRREL_TYPE_STRING } variables { name: \"out\" type_id: 1 }",
                    {"vistreo/pirrel/transform.proto"});
  ASSERT_FALSE(bytes.empty());
  vistreo::pirrel::Transform transform;
  ASSERT_TRUE(transform.ParseFromString(bytes));
  EXPECT_EQ(transform.SerializeAsString(), bytes);
  // One entry each for types and variables. Fields inside them are not counted, because an unknown
  // length-delimited field is kept as a single run of bytes.
  EXPECT_EQ(unknown(transform).field_count(), 2);
}

TEST(ElementSchemaWireTest, DelayedCommandSecondsAreA32BitFloat) {
  ve::DelayedCommand delayed;
  delayed.set_delayseconds(0.5f);
  // 0.5 is 1.0 times 2 to the power of -1, so the stored exponent is 127 - 1 = 126 and the
  // fraction is zero, which gives 0x3f000000. The raw dump prints eight hex digits for a 32-bit
  // field; a double would show sixteen.
  EXPECT_EQ(protoc().decodeRaw(delayed.SerializeAsString()), "1: 0x3f000000\n");
}

TEST(ElementSchemaWireTest, RepeatedScalarsAreWrittenOneTagPerValue) {
  ve::LinearGradient gradient;
  gradient.add_colors(1);
  gradient.add_colors(2);
  // The raw dump works without a schema and so shows the real framing. Packed values would appear
  // as a single length-delimited entry for field 1 instead of two varints.
  EXPECT_EQ(protoc().decodeRaw(gradient.SerializeAsString()), "1: 1\n1: 2\n");
}

// Unset fields read their declared defaults.
TEST(ElementSchemaWireTest, UnsetFieldsReadTheirDefaults) {
  // Defaults are not sent, so changing one in a schema changes what existing bytes mean without
  // changing a byte. This pins the ones that differ from zero or false, such as an opacity of 1
  // and clipping turned on, along with some enum defaults.
  const ve::StyleProperties style;
  EXPECT_FALSE(style.has_opacity());
  EXPECT_FLOAT_EQ(style.opacity(), 1.0f);
  EXPECT_TRUE(style.clipbounds());
  EXPECT_FLOAT_EQ(ve::LayoutProperties().flexshrink(), 1.0f);
  EXPECT_EQ(ve::CollectionType().orientation(), ve::COLLECTION_TYPE_ORIENTATION_UNKNOWN);
  const search::rendering::zembla::elements::apis::shared::properties::VeLoggingProperties logging;
  EXPECT_EQ(logging.veid(), -1);
  EXPECT_EQ(logging.elementindex(), -1);
  EXPECT_EQ(logging.clicktracking(), logging.CLICK_TRACKING_NONE);
}

TEST(ElementSchemaWireTest, MalformedBytesFailTheParse) {
  // Lengths are given explicitly because some cases contain a zero byte. In the first, 0x12
  // announces field 2 with five bytes and one follows. 0x08 0xff 0xff is a varint whose last byte
  // still promises another. 0x0c is 1 << 3 | 4, the end of a group 1 that was not opened.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated length", std::string("\x12\x05\x0a", 3)},
      {"field number 0", std::string("\x00\x01", 2)},
      {"unterminated varint", std::string("\x08\xff\xff", 3)},
      {"end-group without start", std::string("\x0c", 1)},
      {"type extension cut short", std::string("\x0a\x07\xe2\xa5\xe1\xdd\x04\x05\x0a", 9)},
  };
  // The last case fails one level down. The outer field 1 is complete with its seven bytes, but
  // inside it the five-byte tag decodes to 158796380 << 3 | 2, the textType extension, whose
  // length of 5 is followed by a single byte.
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ve::Element element;
    EXPECT_FALSE(element.ParseFromString(bytes));
  }
}

TEST(SharedExtensionRegistryTest, HoldsTheNineteenExtensionsInOrder) {
  // Each entry gives the extension's full name, the message it extends and its field number. The
  // comparison goes by index, so an extension added to the registry needs its entry at the same
  // position here.
  const std::vector<std::tuple<const char*, const char*, int>> expected = {
      {"vistreo.elements.cellType", "vistreo.elements.Type", 160982084},
      {"vistreo.elements.collectionType", "vistreo.elements.Type", 158796298},
      {"vistreo.elements.componentType", "vistreo.elements.Type", 168777401},
      {"vistreo.elements.containerType", "vistreo.elements.Type", 158796327},
      {"vistreo.elements.imageType", "vistreo.elements.Type", 158796345},
      {"vistreo.elements.textType", "vistreo.elements.Type", 158796380},
      {"vistreo.elements.animatedVectorType", "vistreo.elements.Type", 192475008},
      {"vistreo.elements.accessibilityProperties", "vistreo.elements.Properties", 168774763},
      {"vistreo.elements.commandProperties", "vistreo.elements.Properties", 168774585},
      {"vistreo.elements.layoutProperties", "vistreo.elements.Properties", 168772996},
      {"vistreo.elements.styleProperties", "vistreo.elements.Properties", 168774549},
      {"vistreo.elements.transitionProperties", "vistreo.elements.Properties", 225874218},
      {"vistreo.elements.pirrelTemplateConfig", "vistreo.elements.TemplateConfig", 169768054},
      {"vistreo.elements.uriTemplateConfig", "vistreo.elements.TemplateConfig", 172035250},
      {"vistreo.elements.borderImageProcessor", "vistreo.elements.ImageProcessor", 154604025},
      {"mobile.skein.brackle.contrib.flareType", "vistreo.elements.Type", 339385533},
      {"mobile.skein.brackle.contrib.skeinProperties", "vistreo.elements.Properties", 337118227},
      {"vistreo.elements.shadowStyleProperties", "vistreo.elements.Properties", 200077771},
      {"mobile.skein.brackle.contrib.svgType", "vistreo.elements.Type", 337249053},
  };
  const auto registry = dockui::elements::sharedExtensionRegistry();
  // The sizes have to agree before the loop, which indexes both lists with one counter.
  ASSERT_EQ(registry.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, extendee, number] = expected[i];
    SCOPED_TRACE(name);
    ASSERT_NE(registry[i], nullptr);
    EXPECT_EQ(registry[i]->full_name(), name);
    EXPECT_EQ(registry[i]->containing_type()->full_name(), extendee);
    EXPECT_EQ(registry[i]->number(), number);
    // The next test relies on this: it writes each extension with an empty body in braces, which
    // text format accepts for messages but not for scalars.
    EXPECT_EQ(registry[i]->type(), FieldDescriptor::TYPE_MESSAGE);
    // The lookup has to give the very same descriptor as the list, since pointers are compared and
    // not names.
    EXPECT_EQ(dockui::elements::findSharedExtension(extendee, number), registry[i]);
  }
  // This is the ripple number that the round-trip rows find among the unknown fields; it is not
  // registered on Properties, so the lookup gives null.
  EXPECT_EQ(dockui::elements::findSharedExtension("vistreo.elements.Properties", 188911708), nullptr);
  // This number belongs to styleProperties, which extends Properties. Asked for on Type it gives
  // null, because a number identifies an extension only together with the message it extends.
  EXPECT_EQ(dockui::elements::findSharedExtension("vistreo.elements.Type", 168774549), nullptr);
}

// Every registry extension, written by protoc by name on its extended message,
// resolves in a parse of the generated class: nothing is left unknown.
TEST(SharedExtensionRegistryTest, EveryExtensionResolvesInAParse) {
  // The loop runs over the registry itself, so an extension added there is covered without a
  // change here, as long as its schema file is listed in kFiles.
  for (const FieldDescriptor* extension : dockui::elements::sharedExtensionRegistry()) {
    SCOPED_TRACE(extension->full_name());
    const std::string extendee(extension->containing_type()->full_name());
    // The empty body still yields a tag and a zero length, so the bytes are not empty and the
    // extension counts as present after the parse.
    const std::string bytes = protoc().encode(extendee, "[" + std::string(extension->full_name()) + "] {}", kFiles);
    ASSERT_FALSE(bytes.empty());
    auto message = newMessage(extendee);
    ASSERT_TRUE(message->ParseFromString(bytes));
    // Reflection takes the registry's descriptor directly, which works because it comes from the
    // same pool as the message made by newMessage.
    EXPECT_TRUE(message->GetReflection()->HasField(*message, extension));
    EXPECT_EQ(unknown(*message).field_count(), 0);
    // An unknown field would also be written back unchanged, so this alone would not prove that
    // the extension resolved; the two checks above do that.
    EXPECT_EQ(message->SerializeAsString(), bytes);
  }
}

}  // namespace
