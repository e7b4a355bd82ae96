// dockui/features/answers/local_place/property_answers_converter.h
//
// Turns a place picked from a list that answered one property of places (its
// address, opening hours or phone number) into the property answer that the
// knowledge answers show: a ShowPropertyAnswerArgs packed as a Protobuf.
//
// By answer type:
//   PROPERTY_ANSWER_ADDRESS        the address's formattedAddressDetail when set,
//                                  else formattedAddress; the place's map image;
//                                  property "kc:/business/business_location:address"
//   PROPERTY_ANSWER_OPENING_HOURS  the current status's raw text; the first photo
//                                  with a URL; "kc:/location/location:hours"
//   PROPERTY_ANSWER_PHONE_NUMBER   the phone number; the first photo with a URL;
//                                  "kc:/collection/knowledge_panels/has_phone:phone"
//   any other                      logs "Unsupported answer type: <name>" (SHOUT, on
//                                  "property_answers_converter"): no text, image
//                                  or property id
// Every answer carries the property label (also when empty), the place as
// localEntity, and the place's name and featureId (as entity label and token)
// when they are set. An empty text gives no textAnswer.
//
// Example:
//   auto packed = GeneratePropertyAnswer(ShowLocalPlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER, "Phone", place);
//   // packed.protobuftype() == "orrindale.api.client_op.ui.ShowPropertyAnswerArgs"
#pragma once

#include <string>

#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"

namespace dockui::features::answers::local_place {

inline constexpr char kPropertyAnswersConverterLogger[] = "property_answers_converter";

::orrindale::api::Protobuf GeneratePropertyAnswer(::orrindale::api::client_op::ui::ShowLocalPlaceListArgs::AnswerType answerType,
                                                  const std::string& propertyLabel,
                                                  const ::orrindale::api::client_op::ui::ShowLocalPlaceArgs& place);

// True for the three answer types above.
bool IsPropertyAnswer(::orrindale::api::client_op::ui::ShowLocalPlaceListArgs::AnswerType answerType);

}  // namespace dockui::features::answers::local_place
