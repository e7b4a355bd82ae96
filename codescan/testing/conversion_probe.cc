// Test-only JNI entry points of ConversionProbe (for ConversionTest): the Java conversion of every
// sub-record, the field rows of the records that cross into Java, the charset
// converter and the bitmap luminance, through the full build's JNI layer.
#include <jni.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/common/java_fields.h"
#include "codescan/jni/jni_util.h"

namespace {

linnwader::Barcode Sample(int32_t valueFormat) {
  linnwader::Barcode b;
  b.format = linnwader::kFormatQrCode;
  b.valueFormat = valueFormat;
  b.rawValue = "raw";
  b.rawBytes = std::string("r\0w", 3);
  b.displayValue = "shown";
  b.cornerPoints = {{10.9f, -0.5f}, {20, 1}, {20, 30}, {1e30f, 0.0f / 0.0f}};
  b.contactInfo.name.formattedName = "Ada Lovelace";
  b.contactInfo.name.last = "Lovelace";
  b.contactInfo.organization = "Engines";
  b.contactInfo.phones = {{1, "+44 1"}, {2, "+44 2"}};
  b.contactInfo.emails = {{1, "ada@example.org", "", ""}};
  b.contactInfo.urls = {"https://example.org"};
  b.contactInfo.addresses = {{2, {"12 Street", "London"}}};
  b.contactInfo.note = "note";
  b.email = {1, "to@example.org", "subject", "body"};
  b.phone = {3, "555"};
  b.sms = {"hello", "555"};
  b.wifi = {"net", linnwader::kWifiEncryptionWpa, "secret", true};
  b.url = {"title", "https://example.org/x"};
  b.geoPoint = {48.5, -2.25};
  b.calendarEvent.summary = "meeting";
  b.calendarEvent.start.year = 2024;
  b.calendarEvent.start.isUtc = true;
  b.calendarEvent.end.rawValue = "20240102";
  b.driverLicense.lastName = "Doe";
  b.driverLicense.issuingCountry = "USA";
  b.boardingPass.passengerName = "DOE/JOHN";
  b.boardingPass.flightSegment = {{"ABC123", "YUL", "FRA", "AC", "834", "326", "J", "001A", "0"}};
  return b;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_veltra_corvane_libraries_linnwader_ConversionProbe_fillSample(JNIEnv* env, jclass,
                                                                      jobject barcode,
                                                                      jint valueFormat) {
  linnwader::ToJBarcode(Sample(valueFormat), env, barcode);
}

// "<class> <field> <JNI type> <value format>" for every row of every record
// that crosses into Java (the results and what they hold, and the options);
// the value format is the one that selects a sub-record, 0 for other rows.
extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_ConversionProbe_javaFields(JNIEnv* env, jclass) {
  std::vector<std::string> rows;
  std::set<std::string> seen;
  const auto add = [&](auto record) {
    using Record = typename decltype(record)::type;
    if (!seen.insert(linnwader::JavaRecord<Record>::kClass).second) return;
    linnwader::ForEachJavaField<Record>([&](const auto& row) {
      rows.push_back(std::string(linnwader::JavaRecord<Record>::kClass) + " " + row.name + " " +
                     linnwader::JavaSignature(row) + " " + std::to_string(row.valueFormat));
    });
  };
  linnwader::ForEachJavaRecord<linnwader::Barcode>(add);
  linnwader::ForEachJavaRecord<linnwader::RecognitionOptions>(add);
  linnwader::JniObjectArray array(env, static_cast<int32_t>(rows.size()), "java/lang/String");
  for (size_t i = 0; i < rows.size(); ++i) array.SetElement(static_cast<int32_t>(i), rows[i]);
  return array.array();
}

// The options the JNI layer reads from the object, every field in row order
// (flags as 0 or 1); an exception the reading raised is described and
// cleared.
extern "C" JNIEXPORT jintArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_ConversionProbe_readOptions(JNIEnv* env, jclass,
                                                                       jobject options) {
  linnwader::RecognitionOptions read;
  linnwader::ConvertOptions(options, env, &read);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
  std::vector<jint> values;
  const auto add = [&values](const auto& self, const auto& record) -> void {
    linnwader::ForEachJavaField<std::decay_t<decltype(record)>>([&](const auto& row) {
      const auto& value = row.Of(record);
      if constexpr (linnwader::HasJavaRecord<std::decay_t<decltype(value)>>) {
        self(self, value);
      } else {
        values.push_back(static_cast<jint>(value));
      }
    });
  };
  add(add, read);
  jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
  if (array != nullptr) {
    env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  }
  return array;
}

extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_ConversionProbe_convert(JNIEnv* env, jclass,
                                                                   jbyteArray bytes, jint id) {
  const jsize n = env->GetArrayLength(bytes);
  std::string in(static_cast<size_t>(n), '\0');
  env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(in.data()));
  linnwader::JniEncodingConverter converter(env);
  const std::string out = converter.Convert(in, id);
  return linnwader::ToJbyteArray(env, out);
}

extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_veltra_corvane_libraries_linnwader_ConversionProbe_bitmapLuminance(JNIEnv* env, jclass,
                                                                           jobject bitmap) {
  std::vector<uint8_t> luminance;
  int32_t width, height;
  if (!linnwader::BitmapToLuminance(env, bitmap, &luminance, &width, &height)) return nullptr;
  return linnwader::ToJbyteArray(
      env, std::string_view(reinterpret_cast<const char*>(luminance.data()), luminance.size()));
}
