// codescan/common/barcode.h
//
// The reader's result, input and option records:
//  - linnwader::Barcode and its structured sub-records (filled by the driver and
//    the value parsers, copied into Java objects by the JNI layer), each with
//    its Java class and field rows (JavaRecord, java_fields.h);
//  - linnwader::Point, a corner in pixels of the luminance image;
//  - linnwader::Luminance, the 8-bit input image of one recognition;
//  - linnwader::RecognitionOptions and linnwader::OnedRecognitionOptions.
//
// All records are plain values that own their strings and vectors. Strings hold
// UTF-8 text, except `rawBytes`, which holds the symbol's bytes as decoded.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codescan/common/java_fields.h"

namespace linnwader {

class EncodingsConverter;

// Barcode format bits: `RecognitionOptions::barcodeFormats` is a set of these,
// and every candidate and result carries exactly one. 0 selects every
// symbology except the token code.
enum BarcodeFormat : int32_t {
  kFormatCode128 = 1,
  kFormatCode39 = 2,
  kFormatCode93 = 4,
  kFormatCodabar = 8,
  kFormatDataMatrix = 16,
  kFormatEan13 = 32,
  kFormatEan8 = 64,
  kFormatItf = 128,
  kFormatQrCode = 256,
  kFormatUpcA = 512,
  kFormatUpcE = 1024,
  kFormatPdf417 = 2048,
  kFormatAztec = 4096,
  kFormatTokenCode = 32768,
};

// The one-dimensional formats, and those plus PDF417 (the readers that also
// read the image transposed).
inline constexpr int32_t kOnedFormatsMask = 0x6EF;
inline constexpr int32_t kOnedAndPdf417Mask = 0xEEF;

inline bool IsOnedFormat(int32_t format) { return (format & kOnedFormatsMask) != 0; }

// Value formats set by the value parsers.
enum ValueFormat : int32_t {
  kValueContactInfo = 1,
  kValueEmail = 2,
  kValueIsbn = 3,
  kValuePhone = 4,
  kValueProduct = 5,
  kValueSms = 6,
  kValueText = 7,
  kValueUrl = 8,
  kValueWifi = 9,
  kValueGeo = 10,
  kValueCalendarEvent = 11,
  kValueDriverLicense = 12,
  kValueBoardingPass = 13,
};

// Each record that crosses into Java has its rows beside it (java_fields.h):
// its Java class and, per field of that class, the member that holds it, in
// the order the JNI layer converts them.
#define LW_BARCODE_CLASS(name) "com/veltra/corvane/libraries/linnwader/Barcode$" name

struct Point {
  float x = 0;
  float y = 0;
};

template <>
struct JavaRecord<Point> {
  static constexpr char kClass[] = "corvane/graphics/Point";
  static constexpr auto kFields =
      std::tuple{TruncatedIntField("x", &Point::x), TruncatedIntField("y", &Point::y)};
};

struct PersonName {
  std::string formattedName;
  std::string pronunciation;
  std::string prefix;
  std::string first;
  std::string middle;
  std::string last;
  std::string suffix;
};

template <>
struct JavaRecord<PersonName> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("PersonName");
  static constexpr auto kFields = std::tuple{
      Field("formattedName", &PersonName::formattedName),
      Field("pronunciation", &PersonName::pronunciation),
      Field("prefix", &PersonName::prefix),
      Field("first", &PersonName::first),
      Field("middle", &PersonName::middle),
      Field("last", &PersonName::last),
      Field("suffix", &PersonName::suffix)};
};

struct Phone {
  int32_t type = 0;
  std::string number;
};

template <>
struct JavaRecord<Phone> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("Phone");
  static constexpr auto kFields =
      std::tuple{Field("type", &Phone::type), Field("number", &Phone::number)};
};

struct Email {
  int32_t type = 0;
  std::string address;
  std::string subject;
  std::string body;
};

template <>
struct JavaRecord<Email> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("Email");
  static constexpr auto kFields =
      std::tuple{Field("type", &Email::type), Field("address", &Email::address),
                 Field("subject", &Email::subject), Field("body", &Email::body)};
};

struct Address {
  int32_t type = 0;
  std::vector<std::string> addressLines;
};

template <>
struct JavaRecord<Address> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("Address");
  static constexpr auto kFields =
      std::tuple{Field("type", &Address::type), Field("addressLines", &Address::addressLines)};
};

struct ContactInfo {
  PersonName name;
  std::string organization;
  std::string title;
  std::vector<Phone> phones;
  std::vector<Email> emails;
  std::vector<std::string> urls;
  std::vector<Address> addresses;
  std::string note;
};

template <>
struct JavaRecord<ContactInfo> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("ContactInfo");
  static constexpr auto kFields = std::tuple{
      Field("organization", &ContactInfo::organization),
      Field("title", &ContactInfo::title),
      Field("name", &ContactInfo::name),
      Field("phones", &ContactInfo::phones),
      Field("emails", &ContactInfo::emails),
      Field("addresses", &ContactInfo::addresses),
      Field("urls", &ContactInfo::urls),
      Field("note", &ContactInfo::note)};
};

struct Sms {
  std::string message;
  std::string phoneNumber;
};

template <>
struct JavaRecord<Sms> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("Sms");
  static constexpr auto kFields =
      std::tuple{Field("message", &Sms::message), Field("phoneNumber", &Sms::phoneNumber)};
};

// Wi-Fi network encryption types (`WiFi::encryptionType`, the Java
// Barcode.WiFi field of that name).
enum WifiEncryption : int32_t {
  kWifiEncryptionUnknown = 0,  // a password whose type the value does not name
  kWifiEncryptionOpen = 1,
  kWifiEncryptionWpa = 2,
  kWifiEncryptionWep = 3,
};

struct WiFi {
  std::string ssid;
  int32_t encryptionType = kWifiEncryptionOpen;
  std::string password;
  bool isHidden = false;
};

template <>
struct JavaRecord<WiFi> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("WiFi");
  static constexpr auto kFields =
      std::tuple{Field("encryptionType", &WiFi::encryptionType), Field("ssid", &WiFi::ssid),
                 Field("password", &WiFi::password), Field("isHidden", &WiFi::isHidden)};
};

struct UrlBookmark {
  std::string title;
  std::string url;
};

template <>
struct JavaRecord<UrlBookmark> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("UrlBookmark");
  static constexpr auto kFields =
      std::tuple{Field("title", &UrlBookmark::title), Field("url", &UrlBookmark::url)};
};

// Set only by the geographic parser; zero until then.
struct GeoPoint {
  double lat = 0;
  double lng = 0;
};

template <>
struct JavaRecord<GeoPoint> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("GeoPoint");
  static constexpr auto kFields =
      std::tuple{Field("lat", &GeoPoint::lat), Field("lng", &GeoPoint::lng)};
};

struct CalendarDateTime {
  int32_t year = -1;
  int32_t month = -1;
  int32_t day = -1;
  int32_t hours = -1;
  int32_t minutes = -1;
  int32_t seconds = -1;
  bool isUtc = false;
  std::string rawValue;
};

template <>
struct JavaRecord<CalendarDateTime> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("CalendarDateTime");
  static constexpr auto kFields = std::tuple{
      Field("year", &CalendarDateTime::year),
      Field("month", &CalendarDateTime::month),
      Field("day", &CalendarDateTime::day),
      Field("hours", &CalendarDateTime::hours),
      Field("minutes", &CalendarDateTime::minutes),
      Field("seconds", &CalendarDateTime::seconds),
      Field("isUtc", &CalendarDateTime::isUtc),
      Field("rawValue", &CalendarDateTime::rawValue)};
};

struct CalendarEvent {
  std::string summary;
  std::string description;
  std::string location;
  std::string organizer;
  std::string status;
  CalendarDateTime start;
  CalendarDateTime end;
};

template <>
struct JavaRecord<CalendarEvent> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("CalendarEvent");
  static constexpr auto kFields = std::tuple{
      Field("summary", &CalendarEvent::summary),
      Field("description", &CalendarEvent::description),
      Field("location", &CalendarEvent::location),
      Field("organizer", &CalendarEvent::organizer),
      Field("status", &CalendarEvent::status),
      Field("start", &CalendarEvent::start),
      Field("end", &CalendarEvent::end)};
};

struct DriverLicense {
  std::string documentType;
  std::string firstName;
  std::string middleName;
  std::string lastName;
  std::string gender;
  std::string addressStreet;
  std::string addressCity;
  std::string addressState;
  std::string addressZip;
  std::string licenseNumber;
  std::string issueDate;
  std::string expiryDate;
  std::string birthDate;
  std::string issuingCountry;
};

template <>
struct JavaRecord<DriverLicense> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("DriverLicense");
  static constexpr auto kFields = std::tuple{
      Field("documentType", &DriverLicense::documentType),
      Field("firstName", &DriverLicense::firstName),
      Field("middleName", &DriverLicense::middleName),
      Field("lastName", &DriverLicense::lastName),
      Field("gender", &DriverLicense::gender),
      Field("addressStreet", &DriverLicense::addressStreet),
      Field("addressCity", &DriverLicense::addressCity),
      Field("addressState", &DriverLicense::addressState),
      Field("addressZip", &DriverLicense::addressZip),
      Field("licenseNumber", &DriverLicense::licenseNumber),
      Field("issueDate", &DriverLicense::issueDate),
      Field("expiryDate", &DriverLicense::expiryDate),
      Field("birthDate", &DriverLicense::birthDate),
      Field("issuingCountry", &DriverLicense::issuingCountry)};
};

struct FlightSegment {
  std::string pnrCode;
  std::string origin;
  std::string destination;
  std::string carrier;
  std::string flightNumber;
  std::string dateOfFlightJulian;
  std::string compartmentCode;
  std::string seatNumber;
  std::string selecteeIndicator;
};

template <>
struct JavaRecord<FlightSegment> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("FlightSegment");
  static constexpr auto kFields = std::tuple{
      Field("pnrCode", &FlightSegment::pnrCode),
      Field("origin", &FlightSegment::origin),
      Field("destination", &FlightSegment::destination),
      Field("carrier", &FlightSegment::carrier),
      Field("flightNumber", &FlightSegment::flightNumber),
      Field("dateOfFlightJulian", &FlightSegment::dateOfFlightJulian),
      Field("compartmentCode", &FlightSegment::compartmentCode),
      Field("seatNumber", &FlightSegment::seatNumber),
      Field("selecteeIndicator", &FlightSegment::selecteeIndicator)};
};

struct BoardingPass {
  std::string passengerName;
  std::vector<FlightSegment> flightSegment;
};

template <>
struct JavaRecord<BoardingPass> {
  static constexpr char kClass[] = LW_BARCODE_CLASS("BoardingPass");
  static constexpr auto kFields =
      std::tuple{Field("passengerName", &BoardingPass::passengerName),
                 Field("flightSegment", &BoardingPass::flightSegment)};
};

// Barcode
//
// One result. The driver sets `format`, `rawValue`, `rawBytes`, `cornerPoints`
// (top-left, top-right, bottom-right, bottom-left), `isRecognized` (true) and
// `confidenceScore` (0); the value parser sets `valueFormat`, `displayValue`
// and at most one sub-record. A record nobody filled reads as format 32 (the
// record's historical default) and value format 7 (text).
struct Barcode {
  int32_t format = kFormatEan13;
  int32_t valueFormat = kValueText;
  std::string rawValue;
  std::string rawBytes;
  std::string displayValue;
  ContactInfo contactInfo;
  Email email;
  Phone phone;
  Sms sms;
  WiFi wifi;
  UrlBookmark url;
  GeoPoint geoPoint;
  CalendarEvent calendarEvent;
  DriverLicense driverLicense;
  BoardingPass boardingPass;
  std::vector<Point> cornerPoints;
  // Recognition always sets both; parseRawValue gives them the same values.
  bool isRecognized = true;
  double confidenceScore = 0;
};

// The base fields, then each sub-record with the value format that selects it.
// A new value format is its sub-record with its rows above, a row here, the
// class in the Java Barcode (jni/java/), its parser in driver/ and its cases
// in driver/tests/testdata/value_formats.txt: the conversion, the tests'
// flattening and the check of the Java classes follow the rows.
template <>
struct JavaRecord<Barcode> {
  static constexpr char kClass[] = "com/veltra/corvane/libraries/linnwader/Barcode";
  static constexpr auto kFields = std::tuple{
      Field("format", &Barcode::format),
      Field("isRecognized", &Barcode::isRecognized),
      Field("confidenceScore", &Barcode::confidenceScore),
      BytesField("rawBytes", &Barcode::rawBytes),
      Field("rawValue", &Barcode::rawValue),
      Field("displayValue", &Barcode::displayValue),
      Field("valueFormat", &Barcode::valueFormat),
      Field("cornerPoints", &Barcode::cornerPoints),
      SubRecordField(kValueContactInfo, "contactInfo", &Barcode::contactInfo),
      SubRecordField(kValueEmail, "email", &Barcode::email),
      SubRecordField(kValuePhone, "phone", &Barcode::phone),
      SubRecordField(kValueSms, "sms", &Barcode::sms),
      SubRecordField(kValueUrl, "url", &Barcode::url),
      SubRecordField(kValueWifi, "wifi", &Barcode::wifi),
      SubRecordField(kValueGeo, "geoPoint", &Barcode::geoPoint),
      SubRecordField(kValueCalendarEvent, "calendarEvent", &Barcode::calendarEvent),
      SubRecordField(kValueDriverLicense, "driverLicense", &Barcode::driverLicense),
      SubRecordField(kValueBoardingPass, "boardingPass", &Barcode::boardingPass)};
};

#undef LW_BARCODE_CLASS

// Luminance
//
// The caller's image for one call: pixel (x, y) at data[y * stride + x],
// 0 black to 255 white. Not owned.
struct Luminance {
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// The largest picture a recognition takes: 2^28 pixels (16384 x 16384), and
// at most 65536 pixels a side, far above any camera's frame. The binarized
// image keeps a record per row and per column, so a side far longer than
// the other would cost more than the pixels themselves. The JNI exports
// refuse a larger picture with IllegalArgumentException; Recognize reads
// nothing of one.
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;
inline constexpr int64_t kMaxPictureSide = int64_t{1} << 16;
// The run lists of a recognition's binarized image, whatever the picture
// shows, take at most 8 bytes a pixel (2 GiB for the largest picture; 1 MiB
// for any picture of up to 2^17 pixels): its rows, and again its columns,
// hold at most a run per 2 pixels and one a line, at 8 bytes a run
// (BwImage::RunBudget); past that the lines with the most runs are left
// blank. Besides them a recognition holds a bit a pixel,
// the PDF417 reader's byte-a-pixel copy of the picture and the readers' own
// records.
inline constexpr uint64_t kMaxRunBytesPerPixel = 8;

inline bool PictureWithinBounds(int64_t width, int64_t height) {
  return width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

// The longest raw value that parseRawValue takes: 2^20 characters, far
// above what symbols hold (16 QR symbols joined hold some 113,000 digits).
// Parsing costs up to some 40 bytes of memory a byte of text, so a text from
// Java is bounded before it is copied: a longer one is refused with
// IllegalArgumentException.
inline constexpr int32_t kMaxRawValueChars = 1 << 20;

// The tag of the reader's log lines.
inline constexpr char kLogTag[] = "linnwader";

// Minimum agreeing scan lines and minimum lengths of the one-dimensional readers.
struct OnedRecognitionOptions {
  int32_t ean13UpcaMinConsistentLines = 1;
  int32_t ean8MinConsistentLines = 3;
  int32_t upceMinConsistentLines = 3;
  int32_t code128MinConsistentLines = 1;
  int32_t code39MinConsistentLines = 2;
  int32_t code93MinConsistentLines = 2;
  int32_t itfMinConsistentLines = 3;
  int32_t codabarMinConsistentLines = 2;
  int32_t code128MinCodeLength = 2;
  int32_t code39MinCodeLength = 2;
  int32_t code93MinCodeLength = 2;
  int32_t itfMinCodeLength = 6;
  int32_t codabarMinCodeLength = 6;
  bool code39UseCheckDigit = false;
  bool code39UseExtendedMode = false;
};

template <>
struct JavaRecord<OnedRecognitionOptions> {
  static constexpr char kClass[] = "com/veltra/corvane/libraries/linnwader/OnedRecognitionOptions";
  static constexpr auto kFields = std::tuple{
      Field("ean13UpcaMinConsistentLines", &OnedRecognitionOptions::ean13UpcaMinConsistentLines),
      Field("ean8MinConsistentLines", &OnedRecognitionOptions::ean8MinConsistentLines),
      Field("upceMinConsistentLines", &OnedRecognitionOptions::upceMinConsistentLines),
      Field("code128MinConsistentLines", &OnedRecognitionOptions::code128MinConsistentLines),
      Field("code39MinConsistentLines", &OnedRecognitionOptions::code39MinConsistentLines),
      Field("code93MinConsistentLines", &OnedRecognitionOptions::code93MinConsistentLines),
      Field("itfMinConsistentLines", &OnedRecognitionOptions::itfMinConsistentLines),
      Field("codabarMinConsistentLines", &OnedRecognitionOptions::codabarMinConsistentLines),
      Field("code128MinCodeLength", &OnedRecognitionOptions::code128MinCodeLength),
      Field("code39MinCodeLength", &OnedRecognitionOptions::code39MinCodeLength),
      Field("code93MinCodeLength", &OnedRecognitionOptions::code93MinCodeLength),
      Field("itfMinCodeLength", &OnedRecognitionOptions::itfMinCodeLength),
      Field("codabarMinCodeLength", &OnedRecognitionOptions::codabarMinCodeLength),
      Field("code39UseCheckDigit", &OnedRecognitionOptions::code39UseCheckDigit),
      Field("code39UseExtendedMode", &OnedRecognitionOptions::code39UseExtendedMode)};
};

// RecognitionOptions
//
// `barcodeFormats` selects the readers; `encodingsConverter` (not owned) turns
// byte segments into text; `enableQrAlignmentGrid` makes the QR detector map
// large symbols piecewise between alignment patterns. The other flags are
// carried from the caller but change nothing in recognition.
struct RecognitionOptions {
  int32_t barcodeFormats = 0;
  EncodingsConverter* encodingsConverter = nullptr;
  bool outputUnrecognizedBarcodes = false;
  bool useQrMobilenetV3 = false;
  bool enableQrAlignmentGrid = false;
  bool enableUseKeypointAsFinderPattern = false;
  int32_t binarizerOptions = 3;
  OnedRecognitionOptions onedRecognitionOptions;
};

// Read from the caller's options object, whose fields are looked up on the
// object's own class: kClass names the class of the library's Java side.
// `encodingsConverter` has no Java field.
template <>
struct JavaRecord<RecognitionOptions> {
  static constexpr char kClass[] = "com/veltra/corvane/libraries/linnwader/RecognitionOptions";
  static constexpr auto kFields = std::tuple{
      Field("barcodeFormats", &RecognitionOptions::barcodeFormats),
      Field("outputUnrecognizedBarcodes", &RecognitionOptions::outputUnrecognizedBarcodes),
      Field("useQrMobilenetV3", &RecognitionOptions::useQrMobilenetV3),
      Field("enableQrAlignmentGrid", &RecognitionOptions::enableQrAlignmentGrid),
      Field("enableUseKeypointAsFinderPattern",
            &RecognitionOptions::enableUseKeypointAsFinderPattern),
      Field("binarizerOptions", &RecognitionOptions::binarizerOptions),
      Field("onedRecognitionOptions", &RecognitionOptions::onedRecognitionOptions)};
};

}  // namespace linnwader
