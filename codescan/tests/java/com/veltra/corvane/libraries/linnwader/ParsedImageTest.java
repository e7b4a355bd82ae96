package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import corvane.graphics.Bitmap;
import java.io.File;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;

/**
 * Contact, Wi-Fi and calendar QR codes made by qrencode, read through every
 * recognition entry point of one build (argument: the library). The full
 * build fills their sub-records; the QR-only build reports them as text.
 * Three contact cards in one image are read too: under -Xcheck:jni, a
 * conversion whose local references grew with the results would warn.
 */
public final class ParsedImageTest {
  static boolean full;

  public static void main(String[] args) throws Exception {
    Linnwader.load(args[0]);
    full = args[0].equals("codescan");
    File dir = TestSupport.tempDir();

    String vcard = "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane\nTEL;CELL:+1 555 0100\nEMAIL:jane@example.org\nEND:VCARD";
    String wifi = "WIFI:S:dock-net;T:WPA;P:correct horse;;";
    String event = "BEGIN:VEVENT\nSUMMARY:Stand-up\nDTSTART:20250102T093000Z\nEND:VEVENT";

    for (String how : READERS) {
      Barcode b = one(dir, vcard, how);
      if (b != null && expectText(b, vcard, how + " vCard")) {
        check(b.valueFormat == 1 && "Jane Doe".equals(b.displayValue), how + " vCard: contact");
        check(b.contactInfo != null && b.contactInfo.phones.length == 1
            && b.contactInfo.phones[0].type == 4 && "+1 555 0100".equals(b.contactInfo.phones[0].number)
            && "jane@example.org".equals(b.contactInfo.emails[0].address), how + " vCard: its fields");
      }
      b = one(dir, wifi, how);
      if (b != null && expectText(b, wifi, how + " Wi-Fi")) {
        check(b.valueFormat == 9 && b.wifi != null && "dock-net".equals(b.wifi.ssid)
            && "correct horse".equals(b.wifi.password) && b.wifi.encryptionType == 2, how + " Wi-Fi: its fields");
      }
      b = one(dir, event, how);
      if (b != null && expectText(b, event, how + " event")) {
        check(b.valueFormat == 11 && b.calendarEvent != null && "Stand-up".equals(b.calendarEvent.summary)
            && b.calendarEvent.start.year == 2025 && b.calendarEvent.start.minutes == 30
            && b.calendarEvent.start.isUtc && b.calendarEvent.end.year == -1, how + " event: its fields");
      }
    }
    threeContacts(dir);
    Checks.finish();
  }

  static final String[] READERS = {"bitmap", "array", "strided array", "buffer", "strided buffer"};

  /** The image's results through one entry point. */
  static Barcode[] recognize(File png, String how) throws Exception {
    TestSupport.Gray g = TestSupport.gray(png);
    int w = g.width, h = g.height, stride = w + 7;
    byte[] padded = new byte[(h - 1) * stride + w];
    for (int y = 0; y < h; y++) System.arraycopy(g.pixels, y * w, padded, y * stride, w);
    switch (how) {
      case "bitmap": {
        int[] size = new int[2];
        byte[] rgba = TestSupport.rgba(png, size);
        return Linnwader.recognizeBitmapNative(Bitmap.fromRgba(size[0], size[1], 8, rgba), null);
      }
      case "array":
        return Linnwader.recognizeNative(w, h, g.pixels, null);
      case "strided array":
        return Linnwader.recognizeStridedNative(w, h, stride, padded, null);
      case "buffer": {
        ByteBuffer buffer = ByteBuffer.allocateDirect(w * h);
        buffer.put(g.pixels).rewind();
        return Linnwader.recognizeBufferNative(w, h, buffer, null);
      }
      default: {
        ByteBuffer buffer = ByteBuffer.allocateDirect(padded.length);
        buffer.put(padded).rewind();
        return Linnwader.recognizeStridedBufferNative(w, h, stride, buffer, null);
      }
    }
  }

  static int images = 0;

  static Barcode one(File dir, String text, String how) throws Exception {
    File png = TestSupport.qrencode(dir, "v" + (images++) + ".png", text, "-s", "4", "-m", "4");
    Barcode[] results = recognize(png, how);
    check(results != null && results.length == 1, how + ": one result, got " + TestSupport.describe(results));
    return results != null && results.length == 1 ? results[0] : null;
  }

  /**
   * Checks the text; in the QR-only build also that it stays text. True when
   * the parsed fields are this build's to check.
   */
  static boolean expectText(Barcode b, String text, String what) {
    check(text.equals(b.rawValue), what + ": text");
    if (full) return true;
    check(b.valueFormat == 7 && text.equals(b.displayValue), what + ": text in the QR-only build");
    check(b.contactInfo == null && b.wifi == null && b.calendarEvent == null, what + ": no sub-record");
    return false;
  }

  static void threeContacts(File dir) throws Exception {
    List<String> cards = new ArrayList<>();
    List<String> paths = new ArrayList<>();
    for (int i = 0; i < 3; i++) {
      StringBuilder card = new StringBuilder("BEGIN:VCARD\nFN:Person " + i + "\n");
      for (int k = 0; k < 4; k++) card.append("TEL:+1 555 ").append(i).append(k).append('\n');
      for (int k = 0; k < 3; k++) card.append("EMAIL:p").append(i).append(k).append("@example.org\n");
      for (int k = 0; k < 3; k++) card.append("URL:https://example.org/").append(i).append(k).append('\n');
      card.append("END:VCARD");
      cards.add(card.toString());
      paths.add(TestSupport.qrencode(dir, "c" + i + ".png", card.toString(), "-s", "3", "-m", "4").getPath());
    }
    File all = new File(dir, "three.png");
    List<String> command = new ArrayList<>();
    command.add(TestSupport.convert());
    command.addAll(paths);
    command.add("+append");
    command.add(all.getPath());
    TestSupport.run(command.toArray(new String[0]));
    for (String how : READERS) {
      Barcode[] results = recognize(all, how);
      check(results != null && results.length == 3, how + ": three contacts, got " + TestSupport.describe(results));
      if (results == null) continue;
      for (Barcode b : results) {
        check(cards.contains(b.rawValue), how + ": a card's text");
        if (full) {
          check(b.valueFormat == 1 && b.contactInfo != null && b.contactInfo.phones.length == 4
              && b.contactInfo.emails.length == 3 && b.contactInfo.urls.length == 3, how + ": a card's entries");
        } else {
          check(b.valueFormat == 7 && b.contactInfo == null, how + ": a card as text");
        }
      }
    }
  }
}
