// Messages written and read as protobuf text format in tests.
//
// Example:
//   auto layout = ParseText<ActivitiesLayout>("stackedViews { name: \"a\" }");
//   OneLineText(layout);  // "stackedViews { name: \"a\" }"
#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>

namespace dockui::protocol::testing {

// `text` parsed as M; a text that does not parse fails the current test.
template <class M>
M ParseText(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

// The message as one line of text format, without a trailing space.
inline std::string OneLineText(const google::protobuf::Message& message) {
  std::string text;
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.PrintToString(message, &text);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace dockui::protocol::testing
