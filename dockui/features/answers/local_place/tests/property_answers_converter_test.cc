// The property answer of a place picked from a property list, read back with
// protoc.
#include "dockui/features/answers/local_place/property_answers_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/features/answers/local_place/tests/place_protoc.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::local_place {
namespace {

using ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;
using ::orrindale::api::client_op::ui::ShowLocalPlaceListArgs;
using ::dockui::features::answers::local_place::testing::PlaceProtoc;

// The schema file that protoc needs to encode and decode the messages of these tests.
const std::vector<std::string> kUi = {"orrindale/api/client_op/ui.proto"};

// Turns protobuf text format into a message by having protoc encode it and parsing the bytes.
ShowLocalPlaceArgs Place(const std::string& text) {
  ShowLocalPlaceArgs place;
  // An ASSERT macro can only be used in a function returning void, so a failed parse is recorded
  // here and the test carries on with what was parsed.
  EXPECT_TRUE(place.ParseFromString(PlaceProtoc().encode("orrindale.api.client_op.ui.ShowLocalPlaceArgs", text, kUi)));
  return place;
}

// The answer without its localEntity, which the next test checks whole.
std::string Decoded(const ::orrindale::api::Protobuf& packed) {
  ::orrindale::api::client_op::ui::ShowPropertyAnswerArgs answer;
  EXPECT_TRUE(answer.ParseFromString(packed.protobufdata()));
  answer.clear_localentity();
  // protoc prints a field that is set even when it is empty, and leaves out one that is unset. The
  // expected texts can therefore tell `entityLabel: ""` from no label at all.
  return PlaceProtoc().decode("orrindale.api.client_op.ui.ShowPropertyAnswerArgs", answer.SerializeAsString(), kUi);
}

TEST(PropertyAnswersConverterTest, EachAnswerTypeTakesItsTextImageAndProperty) {
  const std::string photos =
      " imageItems { image { sourceUrl: \"\" width: 1 } } imageItems { thumbnail { sourceUrl: \"https://p/t\" } }"
      " imageItems { image { sourceUrl: \"https://p/2\" } } imageItems { image { sourceUrl: \"https://p/3\" } }";
  // `place` is the input in text format, and `expected` is the whole decoded answer apart from the
  // local entity.
  struct Case {
    const char* name;
    ShowLocalPlaceListArgs::AnswerType type;
    std::string place;
    std::string expected;
  };
  // An address answer takes only the map image: when that has no URL, the photos are not used in
  // its place and there is no imageItem. A detail that is set but empty still wins over "1 Main
  // St", and the empty text then gives no textAnswer. Name and feature id are copied whenever they
  // are set, so empty ones appear as "" in the phone case without a number, while a place without
  // them gives no such lines.
  const std::vector<Case> cases = {
      {"address detail preferred", ShowLocalPlaceListArgs::PROPERTY_ANSWER_ADDRESS,
       "name: \"Cafe\" featureId: \"f1\" address { formattedAddress: \"1 Main St\" formattedAddressDetail: \"1 Main St, "
       "Town\" } mapLocationImage { sourceUrl: \"https://m/1\" width: 300 }",
       "entityLabel: \"Cafe\"\npropertyLabel: \"Label\"\nimageItem {\n  image {\n    sourceUrl: \"https://m/1\"\n"
       "    width: 300\n  }\n}\nentityToken: \"f1\"\ntextAnswer {\n  answer: \"1 Main St, Town\"\n}\n"
       "propertyId: \"kc:/business/business_location:address\"\n"},
      {"address without detail and without map image", ShowLocalPlaceListArgs::PROPERTY_ANSWER_ADDRESS,
       "featureId: \"f1\" address { formattedAddress: \"1 Main St\" } mapLocationImage { width: 300 }" + photos,
       "propertyLabel: \"Label\"\nentityToken: \"f1\"\ntextAnswer {\n  answer: \"1 Main St\"\n}\n"
       "propertyId: \"kc:/business/business_location:address\"\n"},
      {"an empty address detail is still the detail", ShowLocalPlaceListArgs::PROPERTY_ANSWER_ADDRESS,
       "address { formattedAddress: \"1 Main St\" formattedAddressDetail: \"\" }",
       "propertyLabel: \"Label\"\npropertyId: \"kc:/business/business_location:address\"\n"},
      {"opening hours take the first photo with a URL", ShowLocalPlaceListArgs::PROPERTY_ANSWER_OPENING_HOURS,
       "name: \"Cafe\" detailedOpeningHours { currentStatus { rawText: \"Open until 6 pm\" } }" + photos,
       "entityLabel: \"Cafe\"\npropertyLabel: \"Label\"\nimageItem {\n  image {\n    sourceUrl: \"https://p/2\"\n  }\n}\n"
       "textAnswer {\n  answer: \"Open until 6 pm\"\n}\npropertyId: \"kc:/location/location:hours\"\n"},
      {"a phone answer without a number has no text", ShowLocalPlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER,
       "name: \"\" featureId: \"\" imageItems { image { sourceUrl: \"\" } }",
       "entityLabel: \"\"\npropertyLabel: \"Label\"\nentityToken: \"\"\n"
       "propertyId: \"kc:/collection/knowledge_panels/has_phone:phone\"\n"},
      {"phone", ShowLocalPlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER, "phoneNumber: \"+1 555 0100\"" + photos,
       "propertyLabel: \"Label\"\nimageItem {\n  image {\n    sourceUrl: \"https://p/2\"\n  }\n}\n"
       "textAnswer {\n  answer: \"+1 555 0100\"\n}\npropertyId: \"kc:/collection/knowledge_panels/has_phone:phone\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::orrindale::api::Protobuf packed = GeneratePropertyAnswer(c.type, "Label", Place(c.place));
    // The type name has to go with the bytes, since serialized protobuf data does not say which
    // message it holds.
    EXPECT_EQ(packed.protobuftype(), "orrindale.api.client_op.ui.ShowPropertyAnswerArgs");
    EXPECT_EQ(Decoded(packed), c.expected);
  }
}

TEST(PropertyAnswersConverterTest, OtherAnswerTypesLogAndStillCarryThePlaceAndLabel) {
  // The place has a rating and a phone number, yet neither may become the text of the answer: for
  // an unsupported type they appear only inside localEntity.
  const ShowLocalPlaceArgs place = Place("name: \"Cafe\" featureId: \"f1\" phoneNumber: \"+1 555 0100\" rating: 4.5");
  // Begins after the place has been encoded and before the conversion, so that the lines counted
  // below are the converter's own.
  toolkit::ScopedLogCapture logs;
  ::orrindale::api::Protobuf packed =
      GeneratePropertyAnswer(ShowLocalPlaceListArgs::PROPERTY_ANSWER_RATING, "", place);
  // Stops the test when the count is wrong, because the next line reads the first entry.
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0], "SHOUT property_answers_converter Unsupported answer type: PROPERTY_ANSWER_RATING");
  // Decodes the packed bytes directly, without Decoded(), so the local entity stays in. The empty
  // label passed in is still written, while textAnswer, imageItem and propertyId are absent.
  EXPECT_EQ(PlaceProtoc().decode("orrindale.api.client_op.ui.ShowPropertyAnswerArgs", packed.protobufdata(), kUi),
            "entityLabel: \"Cafe\"\npropertyLabel: \"\"\nentityToken: \"f1\"\nlocalEntity {\n  name: \"Cafe\"\n"
            "  rating: 4.5\n  phoneNumber: \"+1 555 0100\"\n  featureId: \"f1\"\n}\n");

  // The three property answers; every other type, known or not, is none.
  EXPECT_TRUE(IsPropertyAnswer(ShowLocalPlaceListArgs::PROPERTY_ANSWER_ADDRESS));
  EXPECT_TRUE(IsPropertyAnswer(ShowLocalPlaceListArgs::PROPERTY_ANSWER_OPENING_HOURS));
  EXPECT_TRUE(IsPropertyAnswer(ShowLocalPlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER));
  // PROPERTY_ANSWER_RATING and PROPERTY_ANSWER_MENU are in this list although their names begin
  // like the three accepted ones: the prefix does not decide.
  for (auto type : {ShowLocalPlaceListArgs::UNSPECIFIED, ShowLocalPlaceListArgs::CATEGORICAL,
                    ShowLocalPlaceListArgs::DIRECTIONS, ShowLocalPlaceListArgs::PROPERTY_ANSWER_RATING,
                    ShowLocalPlaceListArgs::PROPERTY_ANSWER_MENU}) {
    // The type is streamed into the message because the loop has no trace to say which value
    // failed.
    EXPECT_FALSE(IsPropertyAnswer(type)) << type;
  }
}

}  // namespace
}  // namespace dockui::features::answers::local_place
