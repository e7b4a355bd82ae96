// codescan/common/java_fields.h
//
// The field tables of the records that cross into Java: for each record, one
// row per field of its Java class, naming the Java field and the member that
// holds it. The JNI layer converts results and reads options by the rows, and
// the tests flatten results by them and check the Java classes' declared
// fields against them, so a record's fields are listed once, in its rows
// beside it (barcode.h):
//  - JavaRecord<Record>: the record's Java class (kClass) and rows (kFields);
//  - Field(), BytesField(), TruncatedIntField(), SubRecordField(): one row;
//  - ForEachJavaField(): each row of a record in turn;
//  - ForEachConvertedField(): each row and member value a record's Java
//    object gets (a sub-record only when the value format selects it);
//  - ForEachJavaRecord(): a record and every record its rows hold;
//  - JavaSignature(): a row's JNI type, from its member's type.
//
// A member's Java type follows from its C++ type: int32_t "I", bool "Z",
// double "D", std::string a String, std::vector<T> an array of T's, and a
// record with rows its own class. BytesField() writes a string as "[B",
// TruncatedIntField() a float as "I" (truncated toward zero, JavaInt()).
//
// Example:
//   template <>
//   struct JavaRecord<Sms> {
//     static constexpr char kClass[] = "com/veltra/corvane/libraries/linnwader/Barcode$Sms";
//     static constexpr auto kFields = std::tuple{Field("message", &Sms::message),
//                                                Field("phoneNumber", &Sms::phoneNumber)};
//   };
//   JavaSignature(std::get<0>(JavaRecord<Sms>::kFields));  // "Ljava/lang/String;"
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace linnwader {

// A record's Java class and rows, specialised beside each record:
//   static constexpr char kClass[];      the class's JNI name
//   static constexpr auto kFields;       a std::tuple of rows, in conversion order
template <typename Record>
struct JavaRecord;

template <typename T>
concept HasJavaRecord = requires { JavaRecord<T>::kFields; };

// How a member is written when its type alone does not say.
enum class JavaForm {
  kByType,        // by the member's C++ type
  kBytes,         // a std::string as byte[] ("[B")
  kTruncatedInt,  // a float as int ("I"), truncated toward zero
};

template <typename Record, typename Member, JavaForm Form = JavaForm::kByType>
struct JavaField {
  using RecordType = Record;
  using MemberType = Member;
  static constexpr JavaForm kForm = Form;

  const char* name;  // the Java field's
  Member Record::*member;
  // Of a result's sub-record: the value format that selects it (the Java
  // object gets it only then); 0 for every other row.
  int32_t valueFormat = 0;

  const Member& Of(const Record& record) const { return record.*member; }
  Member& Of(Record& record) const { return record.*member; }
};

template <typename Record, typename Member>
constexpr JavaField<Record, Member> Field(const char* name, Member Record::*member) {
  return {name, member};
}

template <typename Record>
constexpr JavaField<Record, std::string, JavaForm::kBytes> BytesField(const char* name,
                                                                      std::string Record::*member) {
  return {name, member};
}

template <typename Record>
constexpr JavaField<Record, float, JavaForm::kTruncatedInt> TruncatedIntField(
    const char* name, float Record::*member) {
  return {name, member};
}

template <typename Record, typename Member>
constexpr JavaField<Record, Member> SubRecordField(int32_t valueFormat, const char* name,
                                                   Member Record::*member) {
  return {name, member, valueFormat};
}

// A float as the Java int it is written as: truncated toward zero, the ends
// of the range where it lies beyond them, 0 for NaN.
inline int32_t JavaInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

namespace java_fields_internal {

template <typename T>
struct VectorElement {
  using type = void;
};
template <typename T>
struct VectorElement<std::vector<T>> {
  using type = T;
};

template <typename T>
std::string TypeOf() {
  using Element = typename VectorElement<T>::type;
  if constexpr (std::is_same_v<T, int32_t>) {
    return "I";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "Z";
  } else if constexpr (std::is_same_v<T, double>) {
    return "D";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "Ljava/lang/String;";
  } else if constexpr (!std::is_void_v<Element>) {
    return "[" + TypeOf<Element>();
  } else {
    static_assert(HasJavaRecord<T>, "a member of this type needs rows of its own (JavaRecord)");
    return std::string("L") + JavaRecord<T>::kClass + ";";
  }
}

}  // namespace java_fields_internal

// The element type of a std::vector member, void for any other.
template <typename T>
using JavaArrayElement = typename java_fields_internal::VectorElement<T>::type;

// JavaSignature()
//
// The row's JNI type ("I", "[Ljava/lang/String;", "Lcorvane/graphics/Point;"),
// made once per row type.
template <typename Row>
const char* JavaSignature(const Row&) {
  static const std::string signature = [] {
    if constexpr (Row::kForm == JavaForm::kBytes) {
      return std::string("[B");
    } else if constexpr (Row::kForm == JavaForm::kTruncatedInt) {
      return std::string("I");
    } else {
      return java_fields_internal::TypeOf<typename Row::MemberType>();
    }
  }();
  return signature.c_str();
}

// ForEachJavaField()
//
// Calls f(row) for each row of the record, in order.
template <typename Record, typename F>
void ForEachJavaField(F&& f) {
  std::apply([&f](const auto&... row) { (f(row), ...); }, JavaRecord<Record>::kFields);
}

// ForEachConvertedField()
//
// Calls f(row, value) for each row of `record` that its Java object gets:
// every row, but of the sub-records only the one the record's value format
// selects.
template <typename Record, typename F>
void ForEachConvertedField(const Record& record, F&& f) {
  ForEachJavaField<Record>([&](const auto& row) {
    if (row.valueFormat != 0) {
      if constexpr (requires { record.valueFormat; }) {
        if (record.valueFormat != row.valueFormat) return;
      } else {
        return;
      }
    }
    f(row, row.Of(record));
  });
}

// ForEachJavaRecord()
//
// Calls f(std::type_identity<R>{}) for Record and for every record its rows
// hold, directly or in arrays, at any depth; a record held in several places
// comes once for each.
template <typename Record, typename F>
void ForEachJavaRecord(F&& f) {
  f(std::type_identity<Record>{});
  ForEachJavaField<Record>([&f](const auto& row) {
    using Member = typename std::decay_t<decltype(row)>::MemberType;
    using Element = std::conditional_t<std::is_void_v<JavaArrayElement<Member>>, Member,
                                       JavaArrayElement<Member>>;
    if constexpr (HasJavaRecord<Element>) ForEachJavaRecord<Element>(f);
  });
}

}  // namespace linnwader
