package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import corvane.graphics.Bitmap;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * A fixed sample of the decode-rate corpus through the five Java entry points
 * of one build: each must give what the C++ entry gave on the same image.
 *
 *   DecodeRateSample <library> <manifest> <C++ results> <every n-th image>
 */
public final class DecodeRateSample {
  public static void main(String[] args) throws Exception {
    Linnwader.load(args[0]);
    List<String> manifest = Files.readAllLines(Paths.get(args[1]));
    Map<String, String> expected = new HashMap<>();
    for (String line : Files.readAllLines(Paths.get(args[2]))) {
      String[] f = line.split("\t", -1);
      if (f.length == 3) expected.put(f[0] + "\t" + f[1], f[2]);
    }
    int every = Integer.parseInt(args[3]);
    int sampled = 0;
    for (int i = 0; i < manifest.size(); i += every) {
      String[] f = manifest.get(i).split("\t", -1);
      String file = f[0];
      int formats = Integer.parseInt(f[5]);
      String want = expected.get(file + "\t" + formats);
      check(want != null, file + ": no C++ result");
      if (want == null) continue;
      sampled++;
      readThroughEveryEntry(file, formats, want);
    }
    System.out.println(args[0] + ": " + sampled + " images through five entry points");
    Checks.finish();
  }

  static void readThroughEveryEntry(String file, int formats, String want) throws IOException {
    TestSupport.Gray image = TestSupport.parsePgm(Files.readAllBytes(Paths.get(file)));
    byte[] gray = image.pixels;
    int w = image.width, h = image.height;
    RecognitionOptions options = new RecognitionOptions(formats);

    expect(Linnwader.recognizeNative(w, h, gray, options), want, file + " byte array");

    // Rows padded with bytes that would read as dark modules.
    int stride = w + 7;
    byte[] strided = new byte[stride * h];
    Arrays.fill(strided, (byte) 0);
    for (int y = 0; y < h; y++) System.arraycopy(gray, y * w, strided, y * stride, w);
    expect(Linnwader.recognizeStridedNative(w, h, stride, strided, options), want,
        file + " strided byte array");

    ByteBuffer direct = ByteBuffer.allocateDirect(w * h);
    direct.put(gray).position(0);
    expect(Linnwader.recognizeBufferNative(w, h, direct, options), want, file + " direct buffer");
    ByteBuffer stridedDirect = ByteBuffer.allocateDirect(stride * h);
    stridedDirect.put(strided).position(0);
    expect(Linnwader.recognizeStridedBufferNative(w, h, stride, stridedDirect, options), want,
        file + " strided buffer");

    // The bitmap stand-in: RGBA rows of grey pixels, padded.
    byte[] rgba = new byte[4 * w * h];
    for (int p = 0; p < w * h; p++) {
      rgba[4 * p] = rgba[4 * p + 1] = rgba[4 * p + 2] = gray[p];
      rgba[4 * p + 3] = (byte) 255;
    }
    expect(Linnwader.recognizeBitmapNative(Bitmap.fromRgba(w, h, 12, rgba), options), want,
        file + " bitmap");
  }

  /** The results as the C++ runner writes them: sorted "format:hex text", ";"-joined. */
  static String describe(Barcode[] results) {
    if (results == null) return "null";
    List<String> entries = new ArrayList<>();
    for (Barcode b : results) {
      StringBuilder hex = new StringBuilder();
      for (byte c : b.rawValue.getBytes(java.nio.charset.StandardCharsets.UTF_8)) {
        hex.append(String.format("%02x", c & 0xFF));
      }
      entries.add(b.format + ":" + hex);
    }
    entries.sort(null);
    return String.join(";", entries);
  }

  static void expect(Barcode[] results, String want, String what) {
    String got = describe(results);
    check(want.equals(got), what + ": got [" + got + "], the C++ entry gave [" + want + "]");
  }
}
