package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import corvane.graphics.Bitmap;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;

/**
 * The Java conversion of results with every sub-record, the charset converter
 * and the bitmap luminance, through a probe library built on the full core.
 */
public final class ConversionTest {
  static Barcode sample(int valueFormat) {
    Barcode b = new Barcode();
    ConversionProbe.fillSample(b, valueFormat);
    return b;
  }

  /** The JNI type of a Java type. */
  static String jniType(Class<?> type) {
    if (type.isArray()) return "[" + jniType(type.getComponentType());
    if (type == int.class) return "I";
    if (type == boolean.class) return "Z";
    if (type == double.class) return "D";
    if (type == float.class) return "F";
    if (type == long.class) return "J";
    if (type == short.class) return "S";
    if (type == byte.class) return "B";
    if (type == char.class) return "C";
    return "L" + type.getName().replace('.', '/') + ";";
  }

  /**
   * The conversion's field rows against the Java classes: each class they name declares exactly
   * their fields with their types, every class nested in Barcode has rows, and each value format
   * sets exactly the sub-record whose row names it.
   */
  static void fieldRows() {
    Map<String, List<String>> rows = new TreeMap<>();
    TreeMap<Integer, String> subRecords = new TreeMap<>();
    for (String row : ConversionProbe.javaFields()) {
      String[] p = row.split(" ");
      rows.computeIfAbsent(p[0], k -> new ArrayList<>()).add(p[1] + " " + p[2]);
      int valueFormat = Integer.parseInt(p[3]);
      if (valueFormat != 0) {
        check(subRecords.put(valueFormat, p[1]) == null,
            "one sub-record of value format " + valueFormat);
      }
    }
    for (Map.Entry<String, List<String>> e : rows.entrySet()) {
      Set<String> declared = new TreeSet<>();
      try {
        for (Field f : Class.forName(e.getKey().replace('/', '.')).getDeclaredFields()) {
          if (Modifier.isStatic(f.getModifiers())) continue;
          declared.add(f.getName() + " " + jniType(f.getType()));
        }
      } catch (ClassNotFoundException x) {
        check(false, e.getKey() + " has rows but no Java class");
        continue;
      }
      check(new TreeSet<>(e.getValue()).equals(declared) && declared.size() == e.getValue().size(),
          e.getKey() + ": the rows " + e.getValue() + " are the Java fields " + declared);
    }
    for (Class<?> nested : Barcode.class.getDeclaredClasses()) {
      check(rows.containsKey(nested.getName().replace('.', '/')), nested.getName() + " has rows");
    }
    // Every value format with a sub-record, those around them, and one past the last.
    for (int valueFormat = 0; valueFormat <= subRecords.lastKey() + 1; valueFormat++) {
      String expected = subRecords.get(valueFormat);
      check(TestSupport.subRecordsSet(sample(valueFormat)).equals(
              expected == null ? List.of() : List.of(expected)),
          "value format " + valueFormat + " sets "
              + (expected == null ? "no sub-record" : expected));
    }
  }

  /** The options as the JNI layer reads them: every field in order, flags as 0 or 1. */
  static void options() {
    RecognitionOptions all = new RecognitionOptions(4096);
    all.outputUnrecognizedBarcodes = true;
    all.enableQrAlignmentGrid = true;
    all.enableUseKeypointAsFinderPattern = true;
    all.binarizerOptions = 7;
    OnedRecognitionOptions d = all.onedRecognitionOptions;
    d.ean13UpcaMinConsistentLines = 11;
    d.ean8MinConsistentLines = 12;
    d.upceMinConsistentLines = 13;
    d.code128MinConsistentLines = 14;
    d.code39MinConsistentLines = 15;
    d.code93MinConsistentLines = 16;
    d.itfMinConsistentLines = 17;
    d.codabarMinConsistentLines = 18;
    d.code128MinCodeLength = 19;
    d.code39MinCodeLength = 20;
    d.code93MinCodeLength = 21;
    d.itfMinCodeLength = 22;
    d.codabarMinCodeLength = 23;
    d.code39UseExtendedMode = true;
    check(Arrays.equals(new int[] {4096, 1, 0, 1, 1, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
        23, 0, 1}, ConversionProbe.readOptions(all)), "every options field is read");
    int[] defaults = {1, 3, 3, 1, 2, 2, 3, 2, 2, 2, 2, 6, 6, 0, 0};
    RecognitionOptions noOned = new RecognitionOptions(256);
    noOned.onedRecognitionOptions = null;
    check(Arrays.equals(concat(new int[] {256, 0, 0, 0, 0, 3}, defaults), ConversionProbe.readOptions(noOned)),
        "without one-dimensional options their defaults stay");
    check(Arrays.equals(concat(new int[] {0, 0, 0, 0, 0, 3}, defaults), ConversionProbe.readOptions(null)),
        "no options: every symbology, the defaults");
    System.out.println("(a NoSuchFieldError is described below on purpose)");
    check(Arrays.equals(new int[21], ConversionProbe.readOptions(new Object())),
        "an object without barcodeFormats reads that and every later field as 0");
  }

  static int[] concat(int[] a, int[] b) {
    int[] both = Arrays.copyOf(a, a.length + b.length);
    System.arraycopy(b, 0, both, a.length, b.length);
    return both;
  }

  public static void main(String[] args) {
    Barcode base = sample(7);
    check(base.format == 256 && base.valueFormat == 7, "base fields");
    check("raw".equals(base.rawValue) && "shown".equals(base.displayValue), "text fields");
    check(Arrays.equals(new byte[] {'r', 0, 'w'}, base.rawBytes), "raw bytes with NUL");
    check(base.isRecognized && base.confidenceScore == 0, "recognition fields");
    check(base.cornerPoints.length == 4, "four corners");
    check(base.cornerPoints[0].x == 10 && base.cornerPoints[0].y == 0, "corners truncate toward zero");
    check(base.cornerPoints[3].x == Integer.MAX_VALUE && base.cornerPoints[3].y == 0,
        "huge and NaN coordinates convert without failing");
    check(TestSupport.subRecordsSet(base).isEmpty(), "value format 7 sets no sub-record");
    fieldRows();
    options();

    Barcode contact = sample(1);
    Barcode.ContactInfo c = contact.contactInfo;
    check(c != null && "Engines".equals(c.organization) && "Ada Lovelace".equals(c.name.formattedName)
        && "Lovelace".equals(c.name.last) && "".equals(c.name.first), "contact name and organization");
    check(c != null && c.phones.length == 2 && c.phones[1].type == 2 && "+44 2".equals(c.phones[1].number),
        "contact phones");
    check(c != null && c.emails.length == 1 && "ada@example.org".equals(c.emails[0].address), "contact e-mail");
    check(c != null && c.addresses.length == 1 && c.addresses[0].type == 2
        && Arrays.equals(new String[] {"12 Street", "London"}, c.addresses[0].addressLines), "contact address");
    check(c != null && Arrays.equals(new String[] {"https://example.org"}, c.urls) && "note".equals(c.note),
        "contact urls and note");
    check(contact.email == null, "only the chosen sub-record is set");

    Barcode email = sample(2);
    check(email.email != null && email.email.type == 1 && "subject".equals(email.email.subject), "e-mail");
    Barcode phone = sample(4);
    check(phone.phone != null && phone.phone.type == 3 && "555".equals(phone.phone.number), "phone");
    Barcode sms = sample(6);
    check(sms.sms != null && "hello".equals(sms.sms.message), "sms");
    Barcode url = sample(8);
    check(url.url != null && "https://example.org/x".equals(url.url.url), "url");
    Barcode wifi = sample(9);
    check(wifi.wifi != null && wifi.wifi.encryptionType == 2 && wifi.wifi.isHidden
        && "secret".equals(wifi.wifi.password), "wifi");
    Barcode geo = sample(10);
    check(geo.geoPoint != null && geo.geoPoint.lat == 48.5 && geo.geoPoint.lng == -2.25, "geo point");
    Barcode event = sample(11);
    check(event.calendarEvent != null && "meeting".equals(event.calendarEvent.summary)
        && event.calendarEvent.start.year == 2024 && event.calendarEvent.start.isUtc
        && event.calendarEvent.start.month == -1 && "20240102".equals(event.calendarEvent.end.rawValue)
        && event.calendarEvent.start != event.calendarEvent.end, "calendar event with two date-times");
    Barcode licence = sample(12);
    check(licence.driverLicense != null && "Doe".equals(licence.driverLicense.lastName)
        && "USA".equals(licence.driverLicense.issuingCountry), "driver licence");
    Barcode pass = sample(13);
    check(pass.boardingPass != null && "DOE/JOHN".equals(pass.boardingPass.passengerName)
        && pass.boardingPass.flightSegment.length == 1
        && "834".equals(pass.boardingPass.flightSegment[0].flightNumber), "boarding pass");

    // The charset converter.
    byte[] notUtf8 = {(byte) 0xE9, (byte) 0xFF};
    check(Arrays.equals(notUtf8, ConversionProbe.convert(notUtf8, 14)), "UTF-8 passes bytes through unchanged");
    check("Unknown encoding".equals(new String(ConversionProbe.convert(new byte[] {1}, 10), StandardCharsets.UTF_8)),
        "ISO 8859-10 has no Java charset");
    check("Unknown encoding".equals(new String(ConversionProbe.convert(new byte[] {1}, 0), StandardCharsets.UTF_8)),
        "id 0 is unknown");
    check("Unknown encoding".equals(new String(ConversionProbe.convert(new byte[] {1}, 99), StandardCharsets.UTF_8)),
        "ids out of range are unknown");
    String[][] charsets = {
        {"1", "ISO-8859-1", "caf\u00e9"}, {"15", "Shift_JIS", "\u65e5\u672c\u8a9e"},
        {"16", "GB2312", "\u554a\u4e2d\u6587"}, {"18", "windows-1251", "\u041f\u0440\u0438"},
        {"21", "UTF-16BE", "emoji \uD83D\uDE00"}, {"25", "IBM437", "\u00c7\u00fc"},
        {"11", "x-iso-8859-11", "\u0e01\u0e02"}, {"24", "EUC-KR", "\ud55c\uad6d"},
    };
    for (String[] cs : charsets) {
      byte[] encoded = cs[2].getBytes(Charset.forName(cs[1]));
      byte[] utf8 = ConversionProbe.convert(encoded, Integer.parseInt(cs[0]));
      check(Arrays.equals(cs[2].getBytes(StandardCharsets.UTF_8), utf8),
          "charset " + cs[1] + " converts to standard UTF-8");
    }

    // Luminance of RGBA pixels: 0.2989 R + 0.587 G + 0.114 B, rounded.
    Bitmap colours = new Bitmap(5, 2, 24, Bitmap.FORMAT_RGBA_8888);
    int[][] rgb = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                   {10, 20, 30}, {128, 128, 128}, {1, 1, 1}, {200, 100, 50}, {3, 251, 7}};
    for (int i = 0; i < rgb.length; i++) {
      colours.setPixel(i % 5, i / 5, rgb[i][0], rgb[i][1], rgb[i][2], i * 25);
    }
    byte[] lum = ConversionProbe.bitmapLuminance(colours);
    int[] expected = {255, 0, 76, 150, 29, 18, 128, 1, 124, 149};
    for (int i = 0; i < expected.length; i++) {
      check(lum != null && (lum[i] & 0xFF) == expected[i], "luminance of pixel " + i + ": "
          + (lum == null ? "null" : Integer.toString(lum[i] & 0xFF)) + " expected " + expected[i]);
    }
    check(colours.lockCount == 0, "the bitmap is unlocked after the copy");
    Checks.finish();
  }
}
