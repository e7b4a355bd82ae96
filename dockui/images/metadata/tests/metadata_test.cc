// The photo and web image metadata messages: bytes made by protoc from the
// schemas read back to the expected fields and are written back unchanged,
// fields the app does not declare included; the two extensions of
// ImageMetadata, read with and without a pool that knows them.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/images/image_keys.h"
#include "geo_photo_service.pb.h"
#include "geo_serving_proto/photos.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "zorvet/common/images.pb.h"
#include "zorvet/plugins/images.pb.h"
#include "zorvet/plugins/images/related.pb.h"
#include "zorvet/quarterdek/api/v1/common/images.pb.h"
#include "zorvet/quarterdek/api/v1/common/images/image_id.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::Message;
using google::protobuf::UnknownFieldSet;
namespace photo = geo_photo_service;
namespace common = zorvet::common::images;
namespace plugins = zorvet::plugins::images;
namespace cards = zorvet::quarterdek::api::v1::common::images;

// These go to protoc with each encode call. It knows only message types declared in the files it
// is given or in their imports, so a fixture that names a new type may need its file added here.
const std::vector<std::string> kFiles = {"geo_photo_service.proto",
                                         "zorvet/plugins/images/related.proto",
                                         "zorvet/plugins/images.proto",
                                         "zorvet/quarterdek/api/v1/common/images.proto",
                                         "zorvet/quarterdek/api/v1/common/images/image_id.proto",
                                         "metadata_wire.proto"};

// protoc over the dockui schemas and the service shapes of testdata/.
class Protoc {
 public:
  Protoc() : tool_(roots()) {}
  std::string encode(const std::string& type, const std::string& text) { return tool_.encode(type, text, kFiles); }
  std::string decodeRaw(const std::string& bytes) { return tool_.decodeRaw(bytes); }

 private:
  // This is static because it runs in the constructor's initialiser list, before tool_ exists.
  // Without SYS_TEST_SOURCE_DIR the testdata folder is looked up relative to the working
  // directory.
  static std::vector<std::string> roots() {
    auto roots = dockui::protocol::testing::ProtocTool::dockuiRoots();
    const char* dir = std::getenv("SYS_TEST_SOURCE_DIR");
    roots.push_back(std::string(dir ? dir : ".") + "/testdata");
    return roots;
  }
  dockui::protocol::testing::ProtocTool tool_;
};

// Looks the type up by its full name among the generated types linked into the test and returns
// null for an unknown name. The factory keeps the prototype; the caller owns the new message.
std::unique_ptr<Message> NewGenerated(const std::string& type) {
  const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(type);
  if (d == nullptr) return nullptr;
  return std::unique_ptr<Message>(google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

// encodeAs and parseAs differ where the bytes must hold something the app's type does not declare,
// such as an extra field or an enum number outside its list. Where they are equal, the row checks
// plain reading and writing.
struct FixtureRow {
  const char* name;
  const char* encodeAs;  // the type protoc writes
  const char* text;
  const char* parseAs;  // the app's type that reads the bytes
  std::function<void(const Message&)> check;
};

// Each fixture is parsed by the app's type, checked, and written back byte
// for byte (fields the app does not declare come last in every fixture, where
// a writer puts them back).
TEST(ImageMetadataWireTest, FixturesReadAndWriteBack) {
  const FixtureRow rows[] = {
      {"response with attribution, date and undeclared fields", "images_wire.MetadataResponse",
       R"(photo { imageKey { frontend: 8 id: "AF1Qip" }
                  attribution { account { name { text: "Rhea Dunmore" } thumbnailUrl: "https://t.example/a" }
                                account { name { text: "B" } } }
                  attributes { uploadTime { year: 2021 month: 7 day: 14 hour: 9 minute: 30 } }
                  caption: "harbour" viewCount: 77 }
          photo { imageKey { id: "second" } }
          serverDebug: "dc-3")",
       "geo_photo_service.MetadataResponse",
       [](const Message& m) {
         // The cast relies on parseAs naming this same generated class, so the two must be changed
         // together. The same holds for the casts in the other rows.
         const auto& r = static_cast<const photo::MetadataResponse&>(m);
         ASSERT_EQ(r.photo_size(), 2);
         const auto& p = r.photo(0);
         EXPECT_EQ(p.imagekey().frontend(), photo::IMAGE_CONTENT_KASTEL);
         EXPECT_EQ(p.imagekey().id(), "AF1Qip");
         ASSERT_EQ(p.attribution().account_size(), 2);
         EXPECT_EQ(p.attribution().account(0).name().text(), "Rhea Dunmore");
         EXPECT_EQ(p.attribution().account(0).thumbnailurl(), "https://t.example/a");
         EXPECT_FALSE(p.attribution().account(1).has_thumbnailurl());
         const auto& t = p.attributes().uploadtime();
         EXPECT_EQ(std::vector<int>({t.year(), int(t.month()), int(t.day()), int(t.hour()), int(t.minute())}),
                   std::vector<int>({2021, 7, 14, 9, 30}));
         // Unknown fields are counted per message, not through the tree: the two here are caption
         // and viewCount, while serverDebug belongs to the response and is counted on it below.
         EXPECT_EQ(p.GetReflection()->GetUnknownFields(p).field_count(), 2);
         EXPECT_FALSE(r.photo(1).imagekey().has_frontend());
         EXPECT_FALSE(r.photo(1).has_attribution());
         EXPECT_EQ(r.GetReflection()->GetUnknownFields(r).field_count(), 1);
       }},
      {"frontend outside the list stays unknown", "images_wire.ImageKey", "frontend: 99",
       "geo_photo_service.ImageKey",
       [](const Message& m) {
         const auto& k = static_cast<const photo::ImageKey&>(m);
         // A number outside a proto2 enum's list is not stored in the field. The parser moves it
         // to the unknown fields, so the field reads as unset, its getter gives the default, and
         // the number 99 still survives to be written back under field number 1.
         EXPECT_FALSE(k.has_frontend());
         EXPECT_EQ(k.frontend(), photo::IMAGE_UNKNOWN);
         const UnknownFieldSet& u = k.GetReflection()->GetUnknownFields(k);
         ASSERT_EQ(u.field_count(), 1);
         EXPECT_EQ(u.field(0).number(), 1);
         EXPECT_EQ(u.field(0).varint(), 99u);
       }},
      {"serving key frontend outside the list stays unknown", "images_wire.ImageKey", "frontend: 14",
       "geo_serving_proto.photos.ImageKey",
       [](const Message& m) {
         const auto& k = static_cast<const geo_serving_proto::photos::ImageKey&>(m);
         // The list runs from 0 to 13, as FrontendListsAgree checks, so 14 is the first number
         // beyond it.
         EXPECT_FALSE(k.has_frontend());
         EXPECT_EQ(k.GetReflection()->GetUnknownFields(k).field_count(), 1);
       }},
      {"request as the app fills it", "geo_photo_service.MetadataRequest",
       R"(context { productId: "orrindale.brellick" httpResponseFormat: BINARY }
          query { imageKey { frontend: IMAGE_KASTEL id: "k1" } } query { imageKey { id: "k2" } }
          responseSpecification { component: ATTRIBUTION component: DESCRIPTION })",
       "geo_photo_service.MetadataRequest",
       [](const Message& m) {
         const auto& r = static_cast<const photo::MetadataRequest&>(m);
         EXPECT_EQ(r.context().httpresponseformat(), photo::RequestContext::BINARY);
         ASSERT_EQ(r.query_size(), 2);
         EXPECT_EQ(r.query(1).imagekey().id(), "k2");
         ASSERT_EQ(r.responsespecification().component_size(), 2);
         EXPECT_EQ(r.responsespecification().component(0), photo::MetadataResponseSpecification::ATTRIBUTION);
       }},
      {"year -1 and the widest unsigned parts", "geo_photo_service.DateTime",
       "year: -1 month: 4294967295 minute: 0", "geo_photo_service.DateTime",
       [](const Message& m) {
         const auto& t = static_cast<const photo::DateTime&>(m);
         // These are the edges of the field types: a negative year needs a signed field, and
         // 4294967295 is the largest 32-bit unsigned value. The minute is written as an explicit 0
         // and must still count as present, unlike the day, which the text leaves out.
         EXPECT_EQ(t.year(), -1);
         EXPECT_EQ(t.month(), 4294967295u);
         EXPECT_TRUE(t.has_minute());
         EXPECT_FALSE(t.has_day());
       }},
      {"related images with both extensions and undeclared fields", "images_wire.RelatedImagesResponse",
       R"(imageGroup { image { uniqueId: "u1" thumbnail { url: "https://t/1" height: 90 width: 160 mimeType: "png" }
                               result { referrerUrl: "https://page" pageTitle: "Soup" siteTitle: "Kitchen"
                                        imageSourceUrl: "https://img" }
                               richMetadata { recipe { starsRating: 4.5 name: "Soup" ingredient: "leek"
                                                       ingredient: "salt" voteOrReviewCount: 12 } } }
                       image { uniqueId: "u2" } }
          nextPageToken: "p2")",
       "zorvet.plugins.images.related.RelatedImagesResponse",
       [](const Message& m) {
         const auto& r = static_cast<const plugins::related::RelatedImagesResponse&>(m);
         ASSERT_EQ(r.imagegroup().image_size(), 2);
         const auto& image = r.imagegroup().image(0);
         EXPECT_EQ(image.uniqueid(), "u1");
         EXPECT_EQ(image.thumbnail().width(), 160);
         // The fixture writes result and richMetadata as ordinary fields of the encoding type,
         // since text format would put extension names in brackets. On the wire only the field
         // number remains, so the app's type reads the same bytes as extensions.
         ASSERT_TRUE(image.HasExtension(common::ResultInfo::result));
         const auto& result = image.GetExtension(common::ResultInfo::result);
         EXPECT_EQ(result.pagetitle(), "Soup");
         EXPECT_EQ(result.imagesourceurl(), "https://img");
         EXPECT_FALSE(result.has_referrerdocid());
         ASSERT_TRUE(image.HasExtension(plugins::RichMetadata::richMetadata));
         const auto& recipe = image.GetExtension(plugins::RichMetadata::richMetadata).recipe();
         EXPECT_DOUBLE_EQ(recipe.starsrating(), 4.5);
         EXPECT_EQ(recipe.ingredient_size(), 2);
         EXPECT_EQ(recipe.voteorreviewcount(), 12);
         // Zero unknown fields on the image shows that both extensions were recognised. The one on
         // the thumbnail is mimeType, which the app's type does not declare.
         EXPECT_EQ(image.GetReflection()->GetUnknownFields(image).field_count(), 0);
         EXPECT_EQ(image.thumbnail().GetReflection()->GetUnknownFields(image.thumbnail()).field_count(), 1);
         // An image without the extensions reads empty defaults.
         const auto& bare = r.imagegroup().image(1);
         EXPECT_FALSE(bare.HasExtension(common::ResultInfo::result));
         // Reading an absent extension returns the default instance, which serializes to nothing,
         // so callers may read through it without checking presence first.
         EXPECT_EQ(bare.GetExtension(common::ResultInfo::result).ByteSizeLong(), 0u);
       }},
      {"web product and video", "zorvet.plugins.images.RichMetadata",
       R"(product { name: "Kettle" availability: false ratingCount: 3 priceValue: 19.5 priceCurrency: "EUR" }
          video { uploadDate: 86400000 author: "A" isAnimatedImage: true })",
       "zorvet.plugins.images.RichMetadata",
       [](const Message& m) {
         const auto& r = static_cast<const plugins::RichMetadata&>(m);
         // False is also the default, so presence is what tells "not available" from "not stated".
         EXPECT_TRUE(r.product().has_availability());
         EXPECT_FALSE(r.product().availability());
         EXPECT_FLOAT_EQ(r.product().pricevalue(), 19.5f);
         EXPECT_EQ(r.video().author(), "A");
         EXPECT_TRUE(r.video().isanimatedimage());
         EXPECT_FALSE(r.has_recipe());
       }},
      {"card annotations", "zorvet.quarterdek.api.v1.common.images.Recipe",
       R"(starsRating: 3 reviewCount: 8 name: "Pie" ingredient: "apple" time: "1 h" yield: "4")",
       "zorvet.quarterdek.api.v1.common.images.Recipe",
       [](const Message& m) {
         const auto& r = static_cast<const cards::Recipe&>(m);
         EXPECT_EQ(r.reviewcount(), 8);
         EXPECT_EQ(r.yield(), "4");
       }},
      {"card image id", "zorvet.quarterdek.api.v1.common.images.ImageId",
       R"(encryptedDocid: "d0c" imageKey { frontend: IMAGE_KASTEL id: "ik" })",
       "zorvet.quarterdek.api.v1.common.images.ImageId",
       [](const Message& m) {
         const auto& id = static_cast<const cards::ImageId&>(m);
         EXPECT_EQ(id.encrypteddocid(), "d0c");
         EXPECT_EQ(id.imagekey().frontend(), geo_serving_proto::photos::IMAGE_KASTEL);
       }},
  };
  Protoc protoc;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = protoc.encode(row.encodeAs, row.text);
    // Each row sets at least one field, so empty bytes here can only mean that encoding failed,
    // not that the message was empty.
    ASSERT_FALSE(bytes.empty());
    auto message = NewGenerated(row.parseAs);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(bytes));
    // A failed ASSERT inside a check leaves only that lambda, so the write-back comparison still
    // runs for the row. The ASSERTs in this loop, by contrast, end the whole test and skip the
    // remaining rows.
    row.check(*message);
    EXPECT_EQ(message->SerializeAsString(), bytes);
  }
}

// The expected strings are built with an explicit length because several contain a zero byte,
// where a plain C string would stop.
struct BytesRow {
  const char* name;
  std::function<std::string()> serialize;
  std::string expected;
};

// Presence and widths decide these encodings.
TEST(ImageMetadataWireTest, EncodingsOfPresenceAndWidth) {
  const BytesRow rows[] = {
      {"filled request context: format is field 7, value 1",
       [] {
         // A tag is the field number shifted left by three, plus the wire type. Field 7 as a
         // varint gives 7 * 8 + 0 = 56, which is 0x38.
         photo::RequestContext c;
         c.set_httpresponseformat(photo::RequestContext::BINARY);
         return c.SerializeAsString();
       },
       std::string("\x38\x01", 2)},
      {"year -1 is a ten-byte varint",
       [] {
         // A negative int32 is sign-extended to 64 bits before encoding. At seven bits a byte that
         // takes ten bytes, nine of 0xff and a last 0x01, and the tag 0x08 makes eleven.
         photo::DateTime t;
         t.set_year(-1);
         return t.SerializeAsString();
       },
       std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11)},
      {"the widest month is five bytes",
       [] {
         // An unsigned value is not extended: four bytes carry 28 of the 32 bits and the remaining
         // four give 0x0f. With the tag 0x10 that is six bytes.
         photo::DateTime t;
         t.set_month(4294967295u);
         return t.SerializeAsString();
       },
       std::string("\x10\xff\xff\xff\xff\x0f", 6)},
      {"components are written unpacked",
       [] {
         // The tag 0x08 is repeated before each value, and the values keep the order in which they
         // were added, 3 and then 2. A packed field would have one tag and a length instead.
         photo::MetadataResponseSpecification s;
         s.add_component(photo::MetadataResponseSpecification::ATTRIBUTION);
         s.add_component(photo::MetadataResponseSpecification::DESCRIPTION);
         return s.SerializeAsString();
       },
       std::string("\x08\x03\x08\x02", 4)},
      {"web product: present false availability is tag 7",
       [] {
         // The web and card products number availability differently, 7 here and 6 in the next
         // row, so the bytes of one cannot be read as the other.
         plugins::Product p;
         p.set_availability(false);
         return p.SerializeAsString();
       },
       std::string("\x38\x00", 2)},
      {"card product: present false availability is tag 6",
       [] {
         cards::Product p;
         p.set_availability(false);
         return p.SerializeAsString();
       },
       std::string("\x30\x00", 2)},
      {"image id with an empty present key",
       [] {
         cards::ImageId id;
         // Calling the mutable accessor is enough to make the submessage present, even with
         // nothing set in it. It is written as tag 0x12, field 2 with a length, and the length 0.
         id.mutable_imagekey();
         return id.SerializeAsString();
       },
       std::string("\x12\x00", 2)},
      {"image id with an empty doc id writes nothing for it",
       [] {
         cards::ImageId id;
         // Unlike the submessage above, this string has no presence of its own: setting it to
         // empty equals leaving it unset, so no bytes are written.
         id.set_encrypteddocid("");
         return id.SerializeAsString();
       },
       std::string()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.serialize(), row.expected);
  }
}

TEST(ImageMetadataWireTest, DefaultsOfUnsetFields) {
  photo::MetadataResponse empty;
  // Zero bytes are a valid message with nothing set, so parsing succeeds and an empty response
  // cannot be told from a missing one by the result alone.
  ASSERT_TRUE(empty.ParseFromString(""));
  EXPECT_EQ(empty.photo_size(), 0);

  photo::RequestContext context;
  EXPECT_FALSE(context.has_httpresponseformat());
  EXPECT_EQ(context.httpresponseformat(), photo::RequestContext::JSPB);

  photo::PhotoMetadata metadata;
  EXPECT_FALSE(metadata.has_attribution());
  // Getters of unset submessages return default instances, so a chain such as
  // attributes().uploadtime().year() ends in 0 and never meets a null.
  EXPECT_EQ(metadata.attribution().account_size(), 0);
  EXPECT_EQ(metadata.attributes().uploadtime().year(), 0);

  photo::MetadataResponseSpecification packed;
  // The bytes are the packed form: tag 0x0a is field 1 with a length, then length 2, then the
  // values 3 and 2. Protobuf parsers accept both forms for a repeated enum, although this field is
  // written unpacked.
  ASSERT_TRUE(packed.ParseFromString(std::string("\x0a\x02\x03\x02", 4)));
  ASSERT_EQ(packed.component_size(), 2);
  EXPECT_EQ(packed.component(1), photo::MetadataResponseSpecification::DESCRIPTION);
}

TEST(ImageMetadataWireTest, UploadDateCountsMilliseconds) {
  Protoc protoc;
  cards::Video video;
  ASSERT_TRUE(video.ParseFromString(protoc.encode("zorvet.quarterdek.api.v1.common.images.Video",
                                                  "uploadDate: 86400000")));
  // 86400000 is 24 * 60 * 60 * 1000, exactly one day in milliseconds, so the date must be 2
  // January 1970. Read as seconds it would land thousands of years later. Using floor rather than
  // a truncating cast also keeps times before 1970 on the right day.
  const auto day = std::chrono::floor<std::chrono::days>(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(video.uploaddate())));
  EXPECT_EQ(std::chrono::year_month_day(day), std::chrono::year(1970) / 1 / 2);
}

TEST(ImageMetadataWireTest, MalformedBytesFailToParse) {
  // The lengths are explicit so that each string holds exactly the bytes meant. The first literal
  // is split because "a" and "b" are hex digits and would otherwise be taken into the escape
  // before them. In the last row ten bytes of 0xff all announce a further byte, but a varint may
  // have at most ten.
  const std::string rows[] = {
      std::string("\x12\x05" "ab", 4),           // length beyond the end
      std::string("\x12\x02\x0a\x09" "x", 5),    // nested length beyond its parent
      std::string("\x08", 1),                    // varint cut off
      std::string("\x0f", 1),                    // wire type 7
      std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),  // varint of eleven bytes
  };
  // Both response types read each row, since these faults lie in the wire format itself and must
  // be refused whatever fields a type declares.
  for (const auto& bytes : rows) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    photo::MetadataResponse response;
    EXPECT_FALSE(response.ParseFromString(bytes));
    plugins::related::RelatedImagesResponse related;
    EXPECT_FALSE(related.ParseFromString(bytes));
  }
}

// The two front end lists convert by number, so they must stay the same.
TEST(ImageMetadataDescriptorTest, FrontendListsAgree) {
  const auto* a = photo::ImageFrontendType_descriptor();
  const auto* b = geo_serving_proto::photos::ImageFrontendType_descriptor();
  // With the count fixed at 14 and each index equal to its number, the list is 0 to 13 without
  // gaps or aliases. A value added to one list alone fails here, before a conversion by number
  // could give it a different meaning.
  ASSERT_EQ(a->value_count(), 14);
  ASSERT_EQ(b->value_count(), a->value_count());
  for (int i = 0; i < a->value_count(); ++i) {
    EXPECT_EQ(a->value(i)->number(), i);
    EXPECT_EQ(b->value(i)->number(), a->value(i)->number());
    EXPECT_EQ(b->value(i)->name(), a->value(i)->name());
  }
  EXPECT_EQ(photo::RequestContext::ProtoFormat_descriptor()->full_name(),
            "geo_photo_service.RequestContext.ProtoFormat");
  EXPECT_EQ(photo::MetadataResponseSpecification::ResponseComponents_descriptor()->FindValueByNumber(17)->name(),
            "THUMBNAIL");
  // Checking that 18 has no value pins the end of the list, so adding a component under that
  // number needs a change here too.
  EXPECT_EQ(photo::MetadataResponseSpecification::ResponseComponents_descriptor()->FindValueByNumber(18), nullptr);
}

TEST(ImageMetadataDescriptorTest, ExtensionsOfImageMetadata) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  const Descriptor* metadata = common::ImageMetadata::descriptor();
  // The extension range declared by ImageMetadata and the extensions registered for it are
  // separate facts. The first is asked of the message descriptor, the second of the pool, which
  // finds an extension only if its generated file is linked in.
  EXPECT_TRUE(metadata->IsExtensionNumber(2003));
  EXPECT_TRUE(metadata->IsExtensionNumber(2006));
  const auto* result = pool->FindExtensionByNumber(metadata, 2003);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->full_name(), "zorvet.common.images.ResultInfo.result");
  EXPECT_EQ(result->message_type(), common::ResultInfo::descriptor());
  const auto* rich = pool->FindExtensionByNumber(metadata, 2006);
  ASSERT_NE(rich, nullptr);
  EXPECT_EQ(rich->full_name(), "zorvet.plugins.images.RichMetadata.richMetadata");
  EXPECT_EQ(rich->message_type(), plugins::RichMetadata::descriptor());
  // The two annotation families are distinct types.
  EXPECT_NE(pool->FindMessageTypeByName("zorvet.plugins.images.Product"),
            pool->FindMessageTypeByName("zorvet.quarterdek.api.v1.common.images.Product"));
}

TEST(ImageMetadataKeyTest, KeysConvertByNumberBothWays) {
  // The bounds cover the whole frontend list. At 0 the field is still set explicitly, so the
  // presence check below also proves that the lowest value is not mistaken for an unset one.
  for (int n = 0; n <= 13; ++n) {
    SCOPED_TRACE(n);
    geo_serving_proto::photos::ImageKey serving;
    serving.set_frontend(static_cast<geo_serving_proto::photos::ImageFrontendType>(n));
    serving.set_id("id" + std::to_string(n));
    const photo::ImageKey converted = dockui::images::ToPhotoServiceKey(serving);
    EXPECT_TRUE(converted.has_frontend());
    EXPECT_EQ(int(converted.frontend()), n);
    EXPECT_EQ(converted.id(), serving.id());
    // Comparing serialized bytes after the return trip checks values and presence together: a
    // field dropped or newly set by either conversion would change them.
    EXPECT_EQ(dockui::images::ToServingKey(converted).SerializeAsString(), serving.SerializeAsString());
  }
  // Unset fields stay unset, so the converted key writes nothing for them.
  geo_serving_proto::photos::ImageKey empty;
  EXPECT_EQ(dockui::images::ToPhotoServiceKey(empty).ByteSizeLong(), 0u);
  photo::ImageKey idOnly;
  idOnly.set_id("");
  // An id that is set but empty must stay set. Field 2 is written with length 0, whereas a
  // conversion that copied only non-empty ids would write nothing.
  EXPECT_EQ(dockui::images::ToServingKey(idOnly).SerializeAsString(), std::string("\x12\x00", 2));
}

// Copies `file` into `pool` with the extensions declared in it left out, after
// its dependencies.
void AddWithoutExtensions(const google::protobuf::FileDescriptor* file, DescriptorPool& pool) {
  // Dependencies go in first because BuildFile resolves imports against files already in the pool.
  // The lookup by name keeps a file imported along two paths from being built twice.
  for (int i = 0; i < file->dependency_count(); ++i) {
    if (pool.FindFileByName(file->dependency(i)->name()) == nullptr) AddWithoutExtensions(file->dependency(i), pool);
  }
  google::protobuf::FileDescriptorProto proto;
  file->CopyTo(&proto);
  // Extensions can be declared at file level or inside a message, as ResultInfo.result is, so both
  // places are cleared. Only top-level messages are visited. The extension ranges stay, so
  // ImageMetadata still reserves the numbers but nothing is registered for them.
  proto.clear_extension();
  for (auto& message : *proto.mutable_message_type()) message.clear_extension();
  // ASSERT needs a function that returns void, and a failure leaves only this call. The caller
  // notices through its own check that the response type was found.
  ASSERT_NE(pool.BuildFile(proto), nullptr);
}

// Without the extensions, their bytes stay unknown fields of ImageMetadata and
// are written back unchanged.
TEST(ImageMetadataDescriptorTest, PoolWithoutExtensionsKeepsThemUnknown) {
  Protoc protoc;
  const std::string bytes = protoc.encode(
      "images_wire.RelatedImagesResponse",
      R"(imageGroup { image { uniqueId: "u1" result { pageTitle: "Soup" } richMetadata { video { viewCount: 5 } } } })");
  ASSERT_FALSE(bytes.empty());

  // The order of these locals matters: they are destroyed in reverse, so the message goes before
  // the factory that made its type, and the factory before the pool whose descriptors it uses.
  DescriptorPool pool;
  AddWithoutExtensions(plugins::related::RelatedImagesResponse::descriptor()->file(), pool);
  const Descriptor* type = pool.FindMessageTypeByName("zorvet.plugins.images.related.RelatedImagesResponse");
  ASSERT_NE(type, nullptr);
  // This proves that the setup worked. If the extension were still registered, the unknown field
  // checks below would be testing the wrong situation.
  EXPECT_EQ(pool.FindExtensionByNumber(pool.FindMessageTypeByName("zorvet.common.images.ImageMetadata"), 2003),
            nullptr);
  google::protobuf::DynamicMessageFactory factory(&pool);
  std::unique_ptr<Message> response(factory.GetPrototype(type)->New());
  ASSERT_TRUE(response->ParseFromString(bytes));

  // A dynamic message has no generated accessors, so each level is reached by field descriptor
  // through reflection. The references point into the response and are valid only while it lives.
  const Message& group = response->GetReflection()->GetMessage(*response, type->FindFieldByName("imageGroup"));
  const auto* imageField = group.GetDescriptor()->FindFieldByName("image");
  ASSERT_EQ(group.GetReflection()->FieldSize(group, imageField), 1);
  const Message& image = group.GetReflection()->GetRepeatedMessage(group, imageField, 0);
  const UnknownFieldSet& unknown = image.GetReflection()->GetUnknownFields(image);
  // Unknown fields keep the order in which they were read, here 2003 and then 2006. Only the
  // extensions are listed, as uniqueId is a declared field.
  ASSERT_EQ(unknown.field_count(), 2);
  EXPECT_EQ(unknown.field(0).number(), 2003);
  EXPECT_EQ(unknown.field(1).number(), 2006);
  EXPECT_EQ(response->SerializeAsString(), bytes);

  // The app's own types read the same bytes into both extensions.
  plugins::related::RelatedImagesResponse linked;
  // Parsing the same bytes with the linked types shows that the missing registration alone made
  // the extensions unknown, and that both readings write identical bytes.
  ASSERT_TRUE(linked.ParseFromString(bytes));
  const auto& linkedImage = linked.imagegroup().image(0);
  EXPECT_EQ(linkedImage.GetExtension(common::ResultInfo::result).pagetitle(), "Soup");
  EXPECT_EQ(linkedImage.GetExtension(plugins::RichMetadata::richMetadata).video().viewcount(), 5);
  EXPECT_EQ(linked.SerializeAsString(), bytes);
}

}  // namespace
