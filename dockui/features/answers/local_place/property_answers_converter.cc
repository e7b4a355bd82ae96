/*
 * Converts in one pass: the answer type picks a text, an image and a property id, and the optional
 * parts are then copied into the answer only when they hold something. The finished message is
 * serialized and wrapped together with its full type name. The two image helpers return an empty
 * optional rather than an item without a URL, so the packing steps need no checks of their own on
 * the image source. Nothing is kept between calls, and an unsupported type still yields a packed
 * answer.
 */
#include "dockui/features/answers/local_place/property_answers_converter.h"

#include <optional>
#include <utility>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::local_place {

namespace {

namespace ui = ::orrindale::api::client_op::ui;

// The map image as an image item; none when it has no URL.
std::optional<ui::ImageItem> ImageItemFromImage(const ::orrindale::api::core_types::Image& image) {
  // An image without a URL ends here, because a wrapped one would pass the later has_image() check
  // and be added to the answer.
  if (image.sourceurl().empty()) return std::nullopt;
  ui::ImageItem item;
  *item.mutable_image() = image;
  return item;
}

// The place's first photo with a URL.
std::optional<ui::ImageItem> ImageItemFromPlace(const ui::ShowLocalPlaceArgs& place) {
  for (const ui::ImageItem& item : place.imageitems()) {
    // Returns a copy of the whole item, so whatever else the item carries travels with the image.
    // With URLs "", "a", "b" the second item is returned.
    if (!item.image().sourceurl().empty()) return item;
  }
  return std::nullopt;
}

}  // namespace

bool IsPropertyAnswer(ui::ShowLocalPlaceListArgs::AnswerType answerType) {
  return answerType == ui::ShowLocalPlaceListArgs::PROPERTY_ANSWER_ADDRESS ||
         answerType == ui::ShowLocalPlaceListArgs::PROPERTY_ANSWER_OPENING_HOURS ||
         answerType == ui::ShowLocalPlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER;
}

::orrindale::api::Protobuf GeneratePropertyAnswer(ui::ShowLocalPlaceListArgs::AnswerType answerType,
                                                  const std::string& propertyLabel,
                                                  const ui::ShowLocalPlaceArgs& place) {
  ui::ShowPropertyAnswerArgs answer;
  std::string text;
  std::optional<ui::ImageItem> image;
  std::optional<std::string> propertyId;
  switch (answerType) {
    case ui::ShowLocalPlaceListArgs::PROPERTY_ANSWER_ADDRESS:
      // Presence decides, not content: a detail that is set but empty still wins over
      // formattedAddress, and the answer then has no text. An unset address reads as the default
      // message and gives an empty text.
      text = place.address().has_formattedaddressdetail() ? place.address().formattedaddressdetail()
                                                          : place.address().formattedaddress();
      image = ImageItemFromImage(place.maplocationimage());
      propertyId = "kc:/business/business_location:address";
      break;
    case ui::ShowLocalPlaceListArgs::PROPERTY_ANSWER_OPENING_HOURS:
      text = place.detailedopeninghours().currentstatus().rawtext();
      image = ImageItemFromPlace(place);
      propertyId = "kc:/location/location:hours";
      break;
    case ui::ShowLocalPlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER:
      text = place.phonenumber();
      image = ImageItemFromPlace(place);
      propertyId = "kc:/collection/knowledge_panels/has_phone:phone";
      break;
    default:
      toolkit::Logger::Get(kPropertyAnswersConverterLogger)
          .log(toolkit::Level::kShout,
               "Unsupported answer type: " + ui::ShowLocalPlaceListArgs::AnswerType_Name(answerType));
      // No early return: the label, name, token and place are still filled in below.
      break;
  }
  if (propertyId) answer.set_propertyid(*propertyId);
  if (place.has_name()) answer.set_entitylabel(place.name());
  if (place.has_featureid()) answer.set_entitytoken(place.featureid());
  answer.set_propertylabel(propertyLabel);
  // Calling mutable_textanswer() would already create the submessage, so the test for an empty
  // text has to come first.
  if (!text.empty()) answer.mutable_textanswer()->set_answer(text);
  if (image && image->has_image()) *answer.add_imageitem() = std::move(*image);
  *answer.mutable_localentity() = place;

  ::orrindale::api::Protobuf packed;
  // The receiver needs this name to know which message to parse the bytes as. It is the bare
  // descriptor name, without a type URL prefix.
  packed.set_protobuftype(ui::ShowPropertyAnswerArgs::descriptor()->full_name());
  packed.set_protobufdata(answer.SerializeAsString());
  return packed;
}

}  // namespace dockui::features::answers::local_place
