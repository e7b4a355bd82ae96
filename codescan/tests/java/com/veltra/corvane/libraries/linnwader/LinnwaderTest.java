package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import corvane.graphics.Bitmap;
import java.io.File;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Drives the six native entry points of one build of the library (argument:
 * "codescan" or "codescanqr") in its own JVM.
 */
public final class LinnwaderTest {
  /** An options class without the top-level fields: reading it fails. */
  public static final class PartialOptions {
    public OnedRecognitionOptions onedRecognitionOptions = new OnedRecognitionOptions();
  }

  static boolean full;

  public static void main(String[] args) throws Exception {
    String library = args[0];
    Linnwader.load(library);
    full = library.equals("codescan");
    File dir = TestSupport.tempDir();

    parseRawValue();

    final String text = "entry points";
    TestSupport.Gray g = TestSupport.gray(TestSupport.qrencode(dir, "a.png", text, "-s", "4", "-m", "4"));
    int w = g.width, h = g.height;

    // Byte array, plain and strided (the padding holds noise that must be ignored).
    Barcode[] plain = Linnwader.recognizeNative(w, h, g.pixels, null);
    checkResult(plain, text, "recognizeNative");
    int stride = w + 13;
    byte[] padded = new byte[(h - 1) * stride + w];
    for (int y = 0; y < h; y++) {
      System.arraycopy(g.pixels, y * w, padded, y * stride, w);
      if (y < h - 1) Arrays.fill(padded, y * stride + w, (y + 1) * stride, (byte) (y % 2 == 0 ? 0 : 255));
    }
    checkResult(Linnwader.recognizeStridedNative(w, h, stride, padded, null), text, "recognizeStridedNative");

    // Direct buffers.
    ByteBuffer buffer = ByteBuffer.allocateDirect(w * h);
    buffer.put(g.pixels).rewind();
    checkResult(Linnwader.recognizeBufferNative(w, h, buffer, null), text, "recognizeBufferNative");
    ByteBuffer stridedBuffer = ByteBuffer.allocateDirect(padded.length);
    stridedBuffer.put(padded).rewind();
    checkResult(Linnwader.recognizeStridedBufferNative(w, h, stride, stridedBuffer, null), text,
        "recognizeStridedBufferNative");

    bitmaps(dir, text);
    options(g, text);
    badInput(g);
    Checks.finish();
  }

  static void checkResult(Barcode[] results, String text, String what) {
    check(results != null && results.length == 1, what + ": one result, got " + TestSupport.describe(results));
    if (results == null || results.length != 1) return;
    Barcode b = results[0];
    check(b.format == Barcode.FORMAT_QR_CODE, what + ": format");
    check(text.equals(b.rawValue), what + ": text");
    check(Arrays.equals(text.getBytes(StandardCharsets.UTF_8), b.rawBytes), what + ": raw bytes");
    check(b.isRecognized && b.confidenceScore == 0, what + ": recognized, score 0");
    check(b.valueFormat == Barcode.VALUE_TEXT, what + ": value format 7");
    check(text.equals(b.displayValue), what + ": display value");
    check(b.cornerPoints != null && b.cornerPoints.length == 4, what + ": four corners");
    check(b.contactInfo == null && b.url == null && b.wifi == null, what + ": no sub-record");
  }

  static void parseRawValue() {
    String[] values = {"plain text", "emoji \uD83D\uDE00 and NUL \u0000 inside", ""};
    for (String value : values) {
      Barcode b = Linnwader.parseRawValue(value, 16);
      check(b != null, "parseRawValue returns an object");
      if (b == null) continue;
      check(b.format == 16, "parseRawValue keeps the format");
      check(value.equals(b.rawValue), "parseRawValue keeps the text exactly: " + value);
      check(b.valueFormat == 7, "plain text has value format 7");
      // The QR-only build runs no value parser: nothing fills the display value.
      check((full ? value : "").equals(b.displayValue), "display value of the "
          + (full ? "full" : "QR-only") + " build");
      check(b.rawBytes != null && b.rawBytes.length == 0, "no raw bytes");
      check(b.cornerPoints != null && b.cornerPoints.length == 0, "no corners");
      check(b.isRecognized && b.confidenceScore == 0, "fixed recognition fields");
    }
    check(Linnwader.parseRawValue(null, 256) == null, "a null raw value gives null");
    // The longest raw value taken, and one a character longer.
    String longest = "x".repeat(1 << 20);
    Barcode b = Linnwader.parseRawValue(longest, 256);
    check(b != null && longest.equals(b.rawValue), "a raw value of 1048576 characters is taken");
    expectIllegalArgument(() -> Linnwader.parseRawValue(longest + "x", 256),
        "a raw value of 1048577 characters");
  }

  static void bitmaps(File dir, String text) throws Exception {
    int[] size = new int[2];
    byte[] rgba = TestSupport.rgba(TestSupport.qrencode(dir, "b.png", text, "-s", "4", "-m", "4"), size);
    Bitmap bitmap = Bitmap.fromRgba(size[0], size[1], 12, rgba);
    checkResult(Linnwader.recognizeBitmapNative(bitmap, null), text, "recognizeBitmapNative");
    check(bitmap.lockCount == 0, "the bitmap is unlocked again");

    // Recognition must read only its own copy: the pixels go black on unlock.
    bitmap.poisonOnUnlock = true;
    checkResult(Linnwader.recognizeBitmapNative(bitmap, null), text, "bitmap unlocked before recognition");
    check(bitmap.lockCount == 0, "unlocked once");

    Bitmap fresh = Bitmap.fromRgba(size[0], size[1], 0, rgba);
    fresh.failInfo = true;
    check(Linnwader.recognizeBitmapNative(fresh, null) == null, "no description: null");
    fresh.failInfo = false;
    fresh.failLock = true;
    check(Linnwader.recognizeBitmapNative(fresh, null) == null, "no lock: null");
    check(fresh.lockCount == 0, "a failed lock leaves nothing locked");
    fresh.failLock = false;
    fresh.format = Bitmap.FORMAT_RGB_565;
    check(Linnwader.recognizeBitmapNative(fresh, null) == null, "a format other than RGBA: null");
    fresh.format = Bitmap.FORMAT_RGBA_8888;
    fresh.stride = 4 * size[0] - 4;
    check(Linnwader.recognizeBitmapNative(fresh, null) == null, "rows shorter than their pixels: null");
    check(Linnwader.recognizeBitmapNative(null, null) == null, "no bitmap: null");
  }

  static void options(TestSupport.Gray g, String text) {
    checkResult(TestSupport.recognize(g, new RecognitionOptions(256)), text, "QR selected");
    checkResult(TestSupport.recognize(g, new RecognitionOptions(0)), text, "every format");
    Barcode[] none = TestSupport.recognize(g, new RecognitionOptions(16 | 2048 | 1));
    check(none != null && none.length == 0, "formats without QR find nothing");
    Barcode[] token = TestSupport.recognize(g, new RecognitionOptions(32768));
    check(token != null && token.length == 0, "the token code alone finds no QR");

    RecognitionOptions noOned = new RecognitionOptions(256);
    noOned.onedRecognitionOptions = null;
    checkResult(TestSupport.recognize(g, noOned), text, "a null one-dimensional options object keeps its defaults");
    RecognitionOptions grid = new RecognitionOptions(256);
    grid.enableQrAlignmentGrid = true;
    checkResult(TestSupport.recognize(g, grid), text, "alignment grid enabled");

    System.out.println("(a NoSuchFieldError is described below on purpose)");
    check(TestSupport.recognize(g, new PartialOptions()) == null,
        "an options object without barcodeFormats gives null");
    check(TestSupport.recognize(g, new Object()) == null, "an options object of another class gives null");
    // The failure was described and cleared: the next call works.
    checkResult(TestSupport.recognize(g, null), text, "after a failed call");
  }

  static void expectIllegalArgument(Runnable call, String what) {
    try {
      call.run();
      check(false, what + ": expected IllegalArgumentException");
    } catch (IllegalArgumentException e) {
      check(true, what);
    }
  }

  static void badInput(TestSupport.Gray g) {
    int w = g.width, h = g.height;
    byte[] shortArray = Arrays.copyOf(g.pixels, w * h - 1);
    expectIllegalArgument(() -> Linnwader.recognizeNative(w, h, shortArray, null), "short byte array");
    expectIllegalArgument(() -> Linnwader.recognizeStridedNative(w, h, w + 1, g.pixels, null),
        "byte array shorter than its stride needs");
    expectIllegalArgument(() -> Linnwader.recognizeStridedNative(w, h, w - 1, g.pixels, null),
        "stride below the width");
    expectIllegalArgument(() -> Linnwader.recognizeNative(-1, h, g.pixels, null), "negative width");
    expectIllegalArgument(() -> Linnwader.recognizeNative(w, -3, g.pixels, null), "negative height");
    expectIllegalArgument(() -> Linnwader.recognizeNative(w, h, null, null), "null array");
    expectIllegalArgument(() -> Linnwader.recognizeNative(65536, 65536, g.pixels, null), "huge size");
    ByteBuffer small = ByteBuffer.allocateDirect(w * h - 1);
    expectIllegalArgument(() -> Linnwader.recognizeBufferNative(w, h, small, null), "short direct buffer");
    ByteBuffer heap = ByteBuffer.allocate(w * h);
    expectIllegalArgument(() -> Linnwader.recognizeBufferNative(w, h, heap, null), "buffer that is not direct");
    expectIllegalArgument(() -> Linnwader.recognizeStridedBufferNative(w, h, w, null, null), "null buffer");
    // Beyond the reader's bound of 65536 pixels a side (2^28 pixels in all),
    // however much memory the caller handed over: refused before anything
    // is sized from it.
    ByteBuffer tall = ByteBuffer.allocateDirect(20_000_000);
    expectIllegalArgument(() -> Linnwader.recognizeBufferNative(1, 20_000_000, tall, null),
        "a buffer picture 20,000,000 pixels high");
    byte[] wide = new byte[3 * 100_000];
    expectIllegalArgument(() -> Linnwader.recognizeNative(100_000, 3, wide, null),
        "an array picture 100,000 pixels wide");
    Bitmap narrow = new Bitmap(1, 70_000, 4, Bitmap.FORMAT_RGBA_8888);
    expectIllegalArgument(() -> Linnwader.recognizeBitmapNative(narrow, null),
        "a bitmap 70,000 pixels high");

    // Tiny, empty and one-pixel images: no result, no failure.
    int[][] sizes = {{0, 0}, {1, 1}, {0, 10}, {10, 0}, {39, 39}, {2, 100}};
    for (int[] s : sizes) {
      Barcode[] r = Linnwader.recognizeNative(s[0], s[1], new byte[s[0] * s[1]], null);
      check(r != null && r.length == 0, "no result for " + s[0] + "x" + s[1]);
    }
    ByteBuffer one = ByteBuffer.allocateDirect(1);
    Barcode[] r = Linnwader.recognizeBufferNative(1, 1, one, null);
    check(r != null && r.length == 0, "no result for a one-pixel buffer");
    Bitmap pixel = new Bitmap(1, 1, 4, Bitmap.FORMAT_RGBA_8888);
    r = Linnwader.recognizeBitmapNative(pixel, null);
    check(r != null && r.length == 0, "no result for a one-pixel bitmap");
    Bitmap empty = new Bitmap(0, 0, 0, Bitmap.FORMAT_RGBA_8888);
    r = Linnwader.recognizeBitmapNative(empty, null);
    check(r != null && r.length == 0, "no result for an empty bitmap");
  }
}
