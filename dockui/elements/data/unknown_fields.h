// dockui/elements/data/unknown_fields.h
//
// Content that a schema does not declare rides as unknown fields and is read
// by field number: the first length-delimited value of a number wins. Values of
// other wire types are skipped when reading.
//
// Example:
//   auto first = getFirstUnknownMessageField(command);   // {170382720, bytes}
//   setUnknownMessageField(model, 7, entities);          // the one value of 7
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace google::protobuf {
class Message;
}

namespace dockui::elements {

using UnknownFieldList = std::vector<std::pair<int, std::string>>;

// Every number with its first length-delimited value, in the order in which
// the numbers first arrived.
UnknownFieldList getAllUnknownMessageFields(const google::protobuf::Message& message);
std::optional<std::pair<int, std::string>> getFirstUnknownMessageField(const google::protobuf::Message& message);
std::optional<std::string> getUnknownMessageField(const google::protobuf::Message& message, int number);
// Makes `bytes` the one and only value of `number`; the other unknown fields
// keep their order, and a new number goes last.
void setUnknownMessageField(google::protobuf::Message& message, int number, const std::string& bytes);
// setUnknownMessageField() of each (number, bytes) in turn, in one pass over
// the message: for a number given twice the later bytes win.
void setUnknownMessageFields(google::protobuf::Message& message,
                             const std::vector<std::pair<int, const std::string*>>& values);

}  // namespace dockui::elements
