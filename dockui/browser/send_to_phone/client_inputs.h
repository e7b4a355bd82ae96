// dockui/browser/send_to_phone/client_inputs.h
//
// The browser window's two intent client inputs, each naming its intent and
// carrying the page's URL, unchanged, as its one argument "url":
// - prepareReadAloudClientInput(url): "PrepareReadAloud", sent as a machine
//   query when a page starts loading, for the page's read-aloud token;
// - sendUrlToPhoneClientInput(url): "SendUrlToPhone", sent as a user query to
//   deliver the link to a phone.
// Both make new messages on every call and cannot fail.
//
// Example:
//   auto input = sendUrlToPhoneClientInput("https://example.test/a");
//   input.params().at("intent_input").protobuftype();  // "orrindale.api.client_input.IntentInput"
#pragma once

#include <string>

#include "orrindale/api.pb.h"

namespace dockui::browser {

inline constexpr char kPrepareReadAloudIntent[] = "PrepareReadAloud";
inline constexpr char kSendUrlToPhoneIntent[] = "SendUrlToPhone";

orrindale::api::ClientInput prepareReadAloudClientInput(const std::string& url);
orrindale::api::ClientInput sendUrlToPhoneClientInput(const std::string& url);

}  // namespace dockui::browser
