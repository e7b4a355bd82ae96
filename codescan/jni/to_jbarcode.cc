// Built twice: the QR-only build (LINNWADER_QR_ONLY) copies only the base
// fields and corner points.
#include <cmath>
#include <cstdint>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/jni/jni_util.h"

namespace linnwader {
namespace {

constexpr char kPointClass[] = "corvane/graphics/Point";

// Truncation toward zero, defined for every float (NaN gives 0).
int32_t ToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

#ifndef LINNWADER_QR_ONLY

#define LW_CLASS(name) "com/veltra/corvane/libraries/linnwader/Barcode$" name
#define LW_TYPE(name) "Lcom/veltra/corvane/libraries/linnwader/Barcode$" name ";"
#define LW_ARRAY(name) "[Lcom/veltra/corvane/libraries/linnwader/Barcode$" name ";"

jobjectArray StringArray(JNIEnv* env, const std::vector<std::string>& strings) {
  JniObjectArray array(env, static_cast<int32_t>(strings.size()), "java/lang/String");
  for (size_t i = 0; i < strings.size(); ++i) array.SetElement(static_cast<int32_t>(i), strings[i]);
  return array.array();
}

jobject ToJPersonName(JNIEnv* env, const PersonName& name) {
  JniObject o(env, LW_CLASS("PersonName"));
  o.SetStringField("formattedName", name.formattedName);
  o.SetStringField("pronunciation", name.pronunciation);
  o.SetStringField("prefix", name.prefix);
  o.SetStringField("first", name.first);
  o.SetStringField("middle", name.middle);
  o.SetStringField("last", name.last);
  o.SetStringField("suffix", name.suffix);
  return o.object();
}

jobject ToJPhone(JNIEnv* env, const Phone& phone) {
  JniObject o(env, LW_CLASS("Phone"));
  o.SetIntField("type", phone.type);
  o.SetStringField("number", phone.number);
  return o.object();
}

jobject ToJEmail(JNIEnv* env, const Email& email) {
  JniObject o(env, LW_CLASS("Email"));
  o.SetIntField("type", email.type);
  o.SetStringField("address", email.address);
  o.SetStringField("subject", email.subject);
  o.SetStringField("body", email.body);
  return o.object();
}

jobject ToJAddress(JNIEnv* env, const Address& address) {
  JniObject o(env, LW_CLASS("Address"));
  o.SetIntField("type", address.type);
  o.SetOwnedObjectField("addressLines", "[Ljava/lang/String;", StringArray(env, address.addressLines));
  return o.object();
}

template <typename T, typename F>
jobjectArray ObjectArray(JNIEnv* env, const std::vector<T>& items, const char* className, F convert) {
  JniObjectArray array(env, static_cast<int32_t>(items.size()), className);
  for (size_t i = 0; i < items.size(); ++i) {
    array.SetOwnedElement(static_cast<int32_t>(i), convert(env, items[i]));
  }
  return array.array();
}

jobject ToJContactInfo(JNIEnv* env, const ContactInfo& info) {
  JniObject o(env, LW_CLASS("ContactInfo"));
  o.SetStringField("organization", info.organization);
  o.SetStringField("title", info.title);
  o.SetOwnedObjectField("name", LW_TYPE("PersonName"), ToJPersonName(env, info.name));
  o.SetOwnedObjectField("phones", LW_ARRAY("Phone"), ObjectArray(env, info.phones, LW_CLASS("Phone"), ToJPhone));
  o.SetOwnedObjectField("emails", LW_ARRAY("Email"), ObjectArray(env, info.emails, LW_CLASS("Email"), ToJEmail));
  o.SetOwnedObjectField("addresses", LW_ARRAY("Address"),
                   ObjectArray(env, info.addresses, LW_CLASS("Address"), ToJAddress));
  o.SetOwnedObjectField("urls", "[Ljava/lang/String;", StringArray(env, info.urls));
  o.SetStringField("note", info.note);
  return o.object();
}

jobject ToJSms(JNIEnv* env, const Sms& sms) {
  JniObject o(env, LW_CLASS("Sms"));
  o.SetStringField("message", sms.message);
  o.SetStringField("phoneNumber", sms.phoneNumber);
  return o.object();
}

jobject ToJUrl(JNIEnv* env, const UrlBookmark& url) {
  JniObject o(env, LW_CLASS("UrlBookmark"));
  o.SetStringField("title", url.title);
  o.SetStringField("url", url.url);
  return o.object();
}

jobject ToJWifi(JNIEnv* env, const WiFi& wifi) {
  JniObject o(env, LW_CLASS("WiFi"));
  o.SetIntField("encryptionType", wifi.encryptionType);
  o.SetStringField("ssid", wifi.ssid);
  o.SetStringField("password", wifi.password);
  o.SetBooleanField("isHidden", wifi.isHidden);
  return o.object();
}

jobject ToJGeoPoint(JNIEnv* env, const GeoPoint& point) {
  JniObject o(env, LW_CLASS("GeoPoint"));
  o.SetDoubleField("lat", point.lat);
  o.SetDoubleField("lng", point.lng);
  return o.object();
}

jobject ToJDateTime(JNIEnv* env, const CalendarDateTime& t) {
  JniObject o(env, LW_CLASS("CalendarDateTime"));
  o.SetIntField("year", t.year);
  o.SetIntField("month", t.month);
  o.SetIntField("day", t.day);
  o.SetIntField("hours", t.hours);
  o.SetIntField("minutes", t.minutes);
  o.SetIntField("seconds", t.seconds);
  o.SetBooleanField("isUtc", t.isUtc);
  o.SetStringField("rawValue", t.rawValue);
  return o.object();
}

jobject ToJCalendarEvent(JNIEnv* env, const CalendarEvent& e) {
  JniObject o(env, LW_CLASS("CalendarEvent"));
  o.SetStringField("summary", e.summary);
  o.SetStringField("description", e.description);
  o.SetStringField("location", e.location);
  o.SetStringField("organizer", e.organizer);
  o.SetStringField("status", e.status);
  o.SetOwnedObjectField("start", LW_TYPE("CalendarDateTime"), ToJDateTime(env, e.start));
  o.SetOwnedObjectField("end", LW_TYPE("CalendarDateTime"), ToJDateTime(env, e.end));
  return o.object();
}

jobject ToJDriverLicense(JNIEnv* env, const DriverLicense& d) {
  JniObject o(env, LW_CLASS("DriverLicense"));
  for (const auto& [name, value] : DriverLicenseFields(d)) o.SetStringField(name, *value);
  return o.object();
}

jobject ToJFlightSegment(JNIEnv* env, const FlightSegment& s) {
  JniObject o(env, LW_CLASS("FlightSegment"));
  for (const auto& [name, value] : FlightSegmentFields(s)) o.SetStringField(name, *value);
  return o.object();
}

jobject ToJBoardingPass(JNIEnv* env, const BoardingPass& pass) {
  JniObject o(env, LW_CLASS("BoardingPass"));
  o.SetStringField("passengerName", pass.passengerName);
  o.SetOwnedObjectField("flightSegment", LW_ARRAY("FlightSegment"),
                   ObjectArray(env, pass.flightSegment, LW_CLASS("FlightSegment"), ToJFlightSegment));
  return o.object();
}

void SetSubRecord(const Barcode& b, JNIEnv* env, JniObject* o) {
  switch (b.valueFormat) {
    case kValueContactInfo:
      o->SetOwnedObjectField("contactInfo", LW_TYPE("ContactInfo"), ToJContactInfo(env, b.contactInfo));
      break;
    case kValueEmail:
      o->SetOwnedObjectField("email", LW_TYPE("Email"), ToJEmail(env, b.email));
      break;
    case kValuePhone:
      o->SetOwnedObjectField("phone", LW_TYPE("Phone"), ToJPhone(env, b.phone));
      break;
    case kValueSms:
      o->SetOwnedObjectField("sms", LW_TYPE("Sms"), ToJSms(env, b.sms));
      break;
    case kValueUrl:
      o->SetOwnedObjectField("url", LW_TYPE("UrlBookmark"), ToJUrl(env, b.url));
      break;
    case kValueWifi:
      o->SetOwnedObjectField("wifi", LW_TYPE("WiFi"), ToJWifi(env, b.wifi));
      break;
    case kValueGeo:
      o->SetOwnedObjectField("geoPoint", LW_TYPE("GeoPoint"), ToJGeoPoint(env, b.geoPoint));
      break;
    case kValueCalendarEvent:
      o->SetOwnedObjectField("calendarEvent", LW_TYPE("CalendarEvent"),
                        ToJCalendarEvent(env, b.calendarEvent));
      break;
    case kValueDriverLicense:
      o->SetOwnedObjectField("driverLicense", LW_TYPE("DriverLicense"),
                        ToJDriverLicense(env, b.driverLicense));
      break;
    case kValueBoardingPass:
      o->SetOwnedObjectField("boardingPass", LW_TYPE("BoardingPass"),
                        ToJBoardingPass(env, b.boardingPass));
      break;
    default:
      break;
  }
}

#endif  // LINNWADER_QR_ONLY

}  // namespace

void ToJBarcode(const Barcode& barcode, JNIEnv* env, jobject object) {
  JniObject o(env, object);
  o.SetIntField("format", barcode.format);
  o.SetBooleanField("isRecognized", barcode.isRecognized);
  o.SetDoubleField("confidenceScore", barcode.confidenceScore);
  o.SetByteArrayField("rawBytes", barcode.rawBytes);
  o.SetStringField("rawValue", barcode.rawValue);
  o.SetStringField("displayValue", barcode.displayValue);
  o.SetIntField("valueFormat", barcode.valueFormat);

  JniObjectArray corners(env, static_cast<int32_t>(barcode.cornerPoints.size()), kPointClass);
  for (size_t i = 0; i < barcode.cornerPoints.size(); ++i) {
    JniObject point(env, kPointClass);
    point.SetIntField("x", ToInt(barcode.cornerPoints[i].x));
    point.SetIntField("y", ToInt(barcode.cornerPoints[i].y));
    corners.SetOwnedElement(static_cast<int32_t>(i), point.object());
  }
  o.SetOwnedObjectField("cornerPoints", "[Lcorvane/graphics/Point;", corners.array());

#ifndef LINNWADER_QR_ONLY
  SetSubRecord(barcode, env, &o);
#endif
}

}  // namespace linnwader
