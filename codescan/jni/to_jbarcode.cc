// The conversion of results into Java objects, by the records' field rows
// (barcode.h). Built twice: the QR-only build (LINNWADER_QR_ONLY) copies only
// the base fields and corner points, no sub-record.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/common/java_fields.h"
#include "codescan/jni/jni_util.h"

namespace linnwader {
namespace {

template <typename Record>
jobject NewJavaRecord(JNIEnv* env, const Record& record);

// A Java array of the items: Strings, or objects of the items' record class.
template <typename Item>
jobjectArray NewJavaArray(JNIEnv* env, const std::vector<Item>& items) {
  if constexpr (std::is_same_v<Item, std::string>) {
    JniObjectArray array(env, static_cast<int32_t>(items.size()), "java/lang/String");
    for (size_t i = 0; i < items.size(); ++i) array.SetElement(static_cast<int32_t>(i), items[i]);
    return array.array();
  } else {
    JniObjectArray array(env, static_cast<int32_t>(items.size()), JavaRecord<Item>::kClass);
    for (size_t i = 0; i < items.size(); ++i) {
      array.SetOwnedElement(static_cast<int32_t>(i), NewJavaRecord(env, items[i]));
    }
    return array.array();
  }
}

// Sets the field of one row to the member's value.
template <typename Row, typename Member>
void SetJavaField(JNIEnv* env, JniObject* o, const Row& row, const Member& value) {
  if constexpr (Row::kForm == JavaForm::kBytes) {
    o->SetByteArrayField(row.name, value);
  } else if constexpr (Row::kForm == JavaForm::kTruncatedInt) {
    o->SetIntField(row.name, JavaInt(value));
  } else if constexpr (std::is_same_v<Member, int32_t>) {
    o->SetIntField(row.name, value);
  } else if constexpr (std::is_same_v<Member, bool>) {
    o->SetBooleanField(row.name, value);
  } else if constexpr (std::is_same_v<Member, double>) {
    o->SetDoubleField(row.name, value);
  } else if constexpr (std::is_same_v<Member, std::string>) {
    o->SetStringField(row.name, value);
  } else if constexpr (!std::is_void_v<JavaArrayElement<Member>>) {
    o->SetOwnedObjectField(row.name, JavaSignature(row), NewJavaArray(env, value));
  } else {
    o->SetOwnedObjectField(row.name, JavaSignature(row), NewJavaRecord(env, value));
  }
}

// Every field the record's Java object gets; none of a sub-record in the
// QR-only build.
template <typename Record>
void SetJavaFields(JNIEnv* env, JniObject* o, const Record& record) {
  ForEachConvertedField(record, [env, o](const auto& row, const auto& value) {
#ifdef LINNWADER_QR_ONLY
    if (row.valueFormat != 0) return;
#endif
    SetJavaField(env, o, row, value);
  });
}

template <typename Record>
jobject NewJavaRecord(JNIEnv* env, const Record& record) {
  JniObject o(env, JavaRecord<Record>::kClass);
  SetJavaFields(env, &o, record);
  return o.object();
}

}  // namespace

void ToJBarcode(const Barcode& barcode, JNIEnv* env, jobject object) {
  JniObject o(env, object);
  SetJavaFields(env, &o, barcode);
}

}  // namespace linnwader
