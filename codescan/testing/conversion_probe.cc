// Test-only JNI entry points of ConversionProbe (for ConversionTest): the Java conversion of every
// sub-record, the charset converter and the bitmap luminance, through the
// full build's JNI layer.
#include <jni.h>

#include "codescan/common/barcode.h"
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
