#include "dockui/browser/send_to_phone/client_inputs.h"

#include "dockui/protocol/client_inputs.h"

namespace dockui::browser {

namespace {

orrindale::api::ClientInput UrlIntent(const std::string& intentName, const std::string& url) {
  knowledge_answers::intent_query::Argument argument;
  argument.set_name("url");
  argument.mutable_value()->mutable_simplevalue()->set_stringvalue(url);
  // The protocol's intent input ("orrn_input.INTENT"), as every intent of the
  // display: the browser's are not sent under a spelling of their own.
  return protocol::ClientInputs::createIntentQuery(intentName, {argument});
}

}  // namespace

orrindale::api::ClientInput prepareReadAloudClientInput(const std::string& url) {
  return UrlIntent(kPrepareReadAloudIntent, url);
}

orrindale::api::ClientInput sendUrlToPhoneClientInput(const std::string& url) {
  return UrlIntent(kSendUrlToPhoneIntent, url);
}

}  // namespace dockui::browser
