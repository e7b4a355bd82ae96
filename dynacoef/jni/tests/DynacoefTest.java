package com.veltra.corvane.accessibility.auralift.audio;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Calls every export of dynacoef through real JNI and decodes the returned bytes with
 * protoc --decode. Arguments: the protoc executable and the folder of
 * dynamics_processor.proto.
 */
public final class DynacoefTest {
  private static String protoc;
  private static String protoDir;

  private static final String[] BAND_FIELDS = {
    "band_index", "frequency_hz", "attack_time", "release_time", "ratio", "threshold",
    "knee_width", "noise_gate_threshold", "expander_ratio", "pre_gain", "gain"
  };
  private static final float[] FREQUENCIES = {
    100, 375, 775, 1250, 1800, 2550, 3600, 5000, 7200, 12000, 16000
  };

  public static void main(String[] args) throws Exception {
    protoc = args[0];
    protoDir = args[1];

    channelCountIsAlwaysEleven();
    serializedSizesAreFixed();
    everyBandCarriesAllElevenFieldsWithTheFixedValues();
    listedValuesHoldForHalfAndHalf();
    withoutFullRangeOnlyTheFirstGainsDrop();
    largeArgumentsDriveUpperRatiosToFive();
    tiltHasNoEffectAtMinusOne();
    valuesMatchSinglePrecisionReferenceBitForBit();
    notANumberPropagates();
    limiterIsFixed();

    Checks.finish();
  }

  // --- checks ---------------------------------------------------------------

  private static void channelCountIsAlwaysEleven() {
    boolean all = true;
    for (int i = 0; i < 5; i++) {
      all &= DynamicsProcessorCoefficients.nativeGetChannelCount() == 11;
    }
    check(all, "channel count is 11 on every call");
  }

  private static void serializedSizesAreFixed() {
    float[][] args = {{0.5f, 0.5f}, {0f, 0f}, {-1f, 7f}, {100f, 100f}, {Float.NaN, 1f}};
    for (float[] a : args) {
      for (boolean full : new boolean[] {true, false}) {
        int size = DynamicsProcessorCoefficients.nativeGetCoefficients(full, a[0], a[1]).length;
        check(size == 594, "channel(" + full + ", " + a[0] + ", " + a[1] + ") is 594 bytes");
      }
    }
  }

  private static void everyBandCarriesAllElevenFieldsWithTheFixedValues() throws Exception {
    List<Map<String, String>> bands = decodeChannel(true, 0.5f, 0.5f);
    check(bands.size() == 11, "eleven bands");
    for (int j = 0; j < bands.size(); j++) {
      Map<String, String> band = bands.get(j);
      check(band.keySet().containsAll(Arrays.asList(BAND_FIELDS)),
          "band " + j + " has all eleven fields");
      check(band.get("band_index").equals(Integer.toString(j)), "band " + j + " index");
      check(f(band, "frequency_hz") == FREQUENCIES[j], "band " + j + " frequency");
      check(f(band, "attack_time") == 0.01f && f(band, "release_time") == 0.04f
              && f(band, "knee_width") == 0f && f(band, "noise_gate_threshold") == -90f
              && f(band, "expander_ratio") == 0f && f(band, "pre_gain") == 0f,
          "band " + j + " fixed values");
    }
  }

  private static void listedValuesHoldForHalfAndHalf() throws Exception {
    List<Map<String, String>> bands = decodeChannel(true, 0.5f, 0.5f);
    expectBand(bands, 0, -55f, 1f, -6f);
    expectBand(bands, 1, -55.35f, 1.7552f, 13.1693f);
    expectBand(bands, 9, -57.35f, 4.4328f, 27.1327f);
    expectBand(bands, 10, -57.35f, 4.4328f, 21.1327f);
    check(bands.get(10).get("threshold").equals(bands.get(9).get("threshold"))
            && bands.get(10).get("ratio").equals(bands.get(9).get("ratio")),
        "band 10 repeats band 9's threshold and ratio exactly");
  }

  private static void withoutFullRangeOnlyTheFirstGainsDrop() throws Exception {
    List<Map<String, String>> full = decodeChannel(true, 0.5f, 0.5f);
    List<Map<String, String>> cut = decodeChannel(false, 0.5f, 0.5f);
    expectBand(cut, 0, -55f, 1f, -8f);
    expectBand(cut, 1, -55.35f, 1.7552f, 6.1693f);
    float[] drops = {0, 7, 4, 3, 0, 0, 0, 0, 0, 0, 0};
    for (int j = 1; j < 11; j++) {
      float drop = f(full.get(j), "gain") - f(cut.get(j), "gain");
      check(Math.abs(drop - drops[j]) < 1e-5f, "band " + j + " gain falls by " + drops[j]);
      Map<String, String> a = new LinkedHashMap<>(full.get(j));
      Map<String, String> b = new LinkedHashMap<>(cut.get(j));
      a.remove("gain");
      b.remove("gain");
      check(a.equals(b), "band " + j + " other values unchanged");
    }
  }

  private static void largeArgumentsDriveUpperRatiosToFive() throws Exception {
    List<Map<String, String>> bands = decodeChannel(true, 50f, 1f);
    for (int j = 6; j <= 10; j++) {
      check(f(bands.get(j), "ratio") == 5f,
          "band " + j + " ratio is exactly 5 for large arguments");
    }
    float[][] args = {{50f, 1f}, {-50f, -3f}, {0f, 0f}, {3f, 0.9f}, {1e6f, -1e6f}};
    for (float[] a : args) {
      for (Map<String, String> band : decodeChannel(false, a[0], a[1])) {
        float ratio = f(band, "ratio");
        check(ratio >= 1f && ratio <= 5f, "ratio in [1, 5] for " + a[0] + ", " + a[1]);
      }
    }
  }

  private static void tiltHasNoEffectAtMinusOne() {
    byte[] first = DynamicsProcessorCoefficients.nativeGetCoefficients(true, -1f, 0.1f);
    byte[] second = DynamicsProcessorCoefficients.nativeGetCoefficients(true, -1f, 0.9f);
    check(Arrays.equals(first, second), "with a = -1 the bytes do not depend on b");
  }

  private static void valuesMatchSinglePrecisionReferenceBitForBit() throws Exception {
    float[][] args = {{0.5f, 0.5f}, {0.25f, 0.8f}, {1f, 0f}, {0.7f, 0.3f}, {2.5f, 0.65f}};
    for (float[] a : args) {
      for (boolean full : new boolean[] {true, false}) {
        float[][] expected = reference(full, a[0], a[1]);
        List<Map<String, String>> bands = decodeChannel(full, a[0], a[1]);
        boolean same = true;
        for (int j = 0; j < 11; j++) {
          same &= bits(f(bands.get(j), "threshold")) == bits(expected[j][0]);
          same &= bits(f(bands.get(j), "ratio")) == bits(expected[j][1]);
          same &= bits(f(bands.get(j), "gain")) == bits(expected[j][2]);
        }
        check(same, "bit-exact bands for (" + full + ", " + a[0] + ", " + a[1] + ")");
      }
    }
  }

  private static void notANumberPropagates() throws Exception {
    List<Map<String, String>> bands = decodeChannel(true, Float.NaN, 0.5f);
    for (int j = 1; j <= 10; j++) {
      check(Float.isNaN(f(bands.get(j), "gain")), "band " + j + " gain is NaN for a NaN argument");
    }
    check(f(bands.get(0), "gain") == -6f, "band 0 keeps its fixed gain");
  }

  private static void limiterIsFixed() throws Exception {
    byte[] first = DynamicsProcessorCoefficients.nativeGetLimiterInfo();
    DynamicsProcessorCoefficients.nativeGetCoefficients(false, 3f, 0.2f);
    byte[] second = DynamicsProcessorCoefficients.nativeGetLimiterInfo();
    check(first.length == 27, "limiter is 27 bytes");
    check(Arrays.equals(first, second), "limiter bytes never change");
    Map<String, String> limiter = parseFields(decode("auralift.LimiterInfo", first)).get(0);
    check(limiter.get("link_group").equals("0") && f(limiter, "attack_time") == 0.001f
            && f(limiter, "release_time") == 0.01f && f(limiter, "ratio") == 10f
            && f(limiter, "threshold") == -1f && f(limiter, "post_gain") == 0f,
        "limiter fields");
    check(limiter.size() == 6, "limiter has exactly six fields");
  }

  // --- single-precision reference of the band rules ----------------------------
  // Java float arithmetic is IEEE single precision with one rounding per operation,
  // which is what the native library is built to do.

  private static final float[] BASE = {0, 37.253f, 39.403f, 45.307f, 52.18f, 54.733f, 58.761f,
      65.523f, 70.536f, 71.95f, 0};
  private static final float[] TILT = {0, -12.45f, -13.306f, -10.898f, -6.071f, -1.646f, 4.148f,
      7.106f, 8.195f, 8.359f, 0};
  private static final float[] OFFSET = {0, 27, 13, 8, 7, 10, 12, 13, 15, 25, 0};
  private static final float[] CUT = {0, -7, -4, -3, 0, 0, 0, 0, 0, 0, 0};

  private static float[][] reference(boolean full, float a, float b) {
    float g1 = 1.2f * a + 0.1f;
    float g2 = (1.25f * a + 1.25f) * ((b + b) - 1f);
    float[][] out = new float[11][];
    for (int j = 1; j <= 9; j++) {
      float g = g1 * BASE[j] + g2 * TILT[j];
      float level = 0.1f * g + 85f;
      float d = level - OFFSET[j];
      float divisor = Math.max(Math.min(d - 1f, d - g), 1f);
      float ratio = Math.min(Math.max(d / divisor, 1f), 5f);
      float gain = (level - (OFFSET[j] + 30f)) * (1f + (-1f / ratio));
      if (!full) gain = gain + CUT[j];
      out[j] = new float[] {(OFFSET[j] + 30f) + (-112.35f), ratio, gain};
    }
    out[0] = new float[] {-55f, 1f, full ? -6f : -8f};
    out[10] = new float[] {out[9][0], out[9][1], out[9][2] - 6f};
    return out;
  }

  // --- protoc --decode ----------------------------------------------------------

  private static List<Map<String, String>> decodeChannel(boolean full, float a, float b)
      throws Exception {
    byte[] bytes = DynamicsProcessorCoefficients.nativeGetCoefficients(full, a, b);
    return parseFields(decode("auralift.DynamicsProcessorChannelInfo", bytes)).subList(1, 12);
  }

  private static String decode(String type, byte[] bytes) throws IOException, InterruptedException {
    Process p = new ProcessBuilder(protoc, "--decode=" + type, "-I" + protoDir,
        "dynamics_processor.proto").redirectError(ProcessBuilder.Redirect.INHERIT).start();
    try (OutputStream in = p.getOutputStream()) {
      in.write(bytes);
    }
    String text;
    try (InputStream out = p.getInputStream()) {
      ByteArrayOutputStream buffer = new ByteArrayOutputStream();
      out.transferTo(buffer);
      text = buffer.toString(StandardCharsets.UTF_8);
    }
    if (p.waitFor() != 0) throw new IOException("protoc --decode failed for " + type);
    return text;
  }

  /**
   * Splits protoc's text form into field maps: element 0 holds the top-level fields,
   * then one map per "bands { ... }" block in order (the channel has no other
   * nested messages).
   */
  private static List<Map<String, String>> parseFields(String text) {
    List<Map<String, String>> maps = new ArrayList<>();
    maps.add(new LinkedHashMap<>());
    Map<String, String> current = maps.get(0);
    for (String raw : text.split("\n")) {
      String line = raw.trim();
      if (line.isEmpty()) continue;
      if (line.endsWith("{")) {
        current = new LinkedHashMap<>();
        maps.add(current);
      } else if (line.equals("}")) {
        current = maps.get(0);
      } else {
        int colon = line.indexOf(':');
        if (current.put(line.substring(0, colon), line.substring(colon + 1).trim()) != null) {
          throw new IllegalStateException("field twice: " + line);
        }
      }
    }
    return maps;
  }

  // --- helpers ------------------------------------------------------------------

  private static float f(Map<String, String> fields, String name) {
    String value = fields.get(name);
    if (value == null) throw new IllegalStateException("missing field " + name + " in " + fields);
    return value.equals("nan") || value.equals("-nan") ? Float.NaN : Float.parseFloat(value);
  }

  private static int bits(float value) {
    return Float.floatToIntBits(value);
  }

  private static void expectBand(List<Map<String, String>> bands, int j, float threshold,
      float ratio, float gain) {
    Map<String, String> band = bands.get(j);
    check(near4(f(band, "threshold"), threshold), "band " + j + " threshold " + threshold);
    check(near4(f(band, "ratio"), ratio), "band " + j + " ratio " + ratio);
    check(near4(f(band, "gain"), gain), "band " + j + " gain " + gain);
  }

  /** Equal when rounded to four decimals. */
  private static boolean near4(float actual, float expected) {
    return Math.round(actual * 10000.0) == Math.round(expected * 10000.0);
  }
}
