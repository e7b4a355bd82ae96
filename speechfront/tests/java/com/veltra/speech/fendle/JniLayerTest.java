package com.veltra.speech.fendle;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import com.veltra.testing.Fixtures;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.TreeSet;

/**
 * The JNI layer's own tables and failure paths, through the real JNI of its test
 * build (JniProbe): the fields the layer writes into a result object against
 * those the Java class declares, and every C allocation of the hotword objects
 * failed in turn. The hotword and endpointer fixture programs are the first two
 * arguments.
 */
public final class JniLayerTest {
  private static String hotwordFixture;
  private static String endpointerFixture;

  private JniLayerTest() {}

  /** The JNI type descriptor of a field type ("I", "J", "Ljava/lang/String;", ...). */
  static String descriptor(Class<?> type) {
    if (type.isArray()) return type.getName().replace('.', '/');
    if (!type.isPrimitive()) return "L" + type.getName().replace('.', '/') + ";";
    Object[][] primitives = {
      {int.class, "I"}, {long.class, "J"}, {boolean.class, "Z"}, {float.class, "F"},
      {double.class, "D"}, {short.class, "S"}, {byte.class, "B"}, {char.class, "C"},
    };
    for (Object[] p : primitives) {
      if (p[0] == type) return (String) p[1];
    }
    throw new IllegalArgumentException(type.getName());
  }

  /** A primitive field's value as a number (a boolean as 0 or 1). */
  static double numberIn(Field f, Object object) throws IllegalAccessException {
    Object v = f.get(object);
    if (v instanceof Boolean) return (Boolean) v ? 1 : 0;
    if (v instanceof Character) return (Character) v;
    return v instanceof Number ? ((Number) v).doubleValue() : Double.NaN;
  }

  /** The instance fields a class declares, by name. */
  static Map<String, Field> instanceFields(Class<?> c) {
    Map<String, Field> fields = new TreeMap<>();
    for (Field f : c.getDeclaredFields()) {
      if (!Modifier.isStatic(f.getModifiers())) fields.put(f.getName(), f);
    }
    return fields;
  }

  /**
   * VeltraEndpointerResult: the JNI layer's rows name every field the class
   * declares, with its type; each field has a case here, its value after a
   * second of silence and a second of tone fed in frame steps (speech from
   * 780 ms: the first 25 ms window that reaches the tone starts at 980 ms, less
   * the 200 ms margin), and after a reset every field reads 0.
   */
  private static void endpointerResultFields() throws Exception {
    Class<?> result = VeltraEndpointer.VeltraEndpointerResult.class;
    Map<String, Field> fields = instanceFields(result);
    TreeSet<String> declared = new TreeSet<>();
    for (Field f : fields.values()) declared.add(f.getName() + " " + descriptor(f.getType()));
    TreeSet<String> rows = new TreeSet<>(Arrays.asList(JniProbe.endpointerResultRows()));
    check(rows.equals(declared),
        "the JNI layer's rows are the declared fields of VeltraEndpointerResult: rows " + rows
            + ", declared " + declared);

    byte[] silence = SoxAudio.synth(16000, "trim 0 1");
    byte[] tone = SoxAudio.tone(16000, 1000, 1.0, 0.5);
    byte[] audio = Arrays.copyOf(silence, silence.length + tone.length);
    System.arraycopy(tone, 0, audio, silence.length, tone.length);
    Object[][] cases = {
      {"bytesConsumed", (long) audio.length},
      {"eventTimestampMs", 780L},
      {"endpointerEvent", (long) VeltraEndpointer.EVENT_SPEECH},
    };
    TreeSet<String> named = new TreeSet<>();
    for (Object[] c : cases) named.add((String) c[0]);
    check(named.equals(fields.keySet()),
        "every declared field has its case: cases " + named + ", fields " + fields.keySet());
    try (VeltraEndpointerData data =
            new VeltraEndpointerData(Fixtures.fileWrittenBy(endpointerFixture), 16000);
        VeltraEndpointer ep = new VeltraEndpointer(data)) {
      int chunk = data.idealBufferBytes();
      Object r = null;
      for (int at = 0; at < audio.length; at += chunk) r = ep.process(audio, at, chunk);
      for (Object[] c : cases) {
        Field f = fields.get((String) c[0]);
        if (f == null) continue;
        check(numberIn(f, r) == ((Number) c[1]).doubleValue(),
            c[0] + " after the silence and the tone: " + f.get(r) + ", expected " + c[1]);
      }
      ep.reset();
      r = ep.process(audio, 0, 0);
      for (Field f : fields.values()) {
        check(numberIn(f, r) == 0, f.getName() + " after a reset: " + f.get(r));
      }
    }
  }

  /**
   * The C allocations of hotword data over a two-channel network, of a
   * recognizer made over it and of a call that reports the hotword's phrase,
   * failed one at a time: each failure ends in the exception of the step that
   * failed (OutOfMemoryError with that allocation's text, or the loader's or the
   * state's own error when one of their allocations failed), never in a crash or
   * a result, and every text of those steps is reached.
   */
  private static void hotwordAllocationFailures() throws Exception {
    byte[] file = Fixtures.fileWrittenBy(hotwordFixture, "--two-channel-network");
    byte[] audio = new byte[2 * 2 * 16000];  // a second of silence over two channels
    List<String> outOfMemory = new ArrayList<>();
    int allocations = 0;
    for (; allocations < 10000; allocations++) {
      Throwable thrown = null;
      JniProbe.failAllocationAfter(allocations);
      try (VeltraHotwordData data = new VeltraHotwordData(file, 16000, 2, 0, false);
          VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
        recognizer.process(audio, 0, audio.length);
      } catch (OutOfMemoryError | IllegalArgumentException e) {
        thrown = e;
      }
      boolean failed = JniProbe.allocationFailed();
      if (!failed) {
        check(thrown == null, "with every allocation met the calls succeed: " + thrown);
        break;
      }
      if (thrown instanceof OutOfMemoryError) {
        outOfMemory.add(thrown.getMessage());
      } else {
        String message = thrown == null ? null : thrown.getMessage();
        check("Error parsing hotword data buffer".equals(message)
                || "Error creating hotword state".equals(message),
            "allocation " + allocations + " failed: " + (thrown == null ? "no exception" : thrown));
      }
    }
    check(allocations > 0 && allocations < 10000,
        "the calls make a bounded number of allocations: " + allocations);
    String[] texts = {
      "Failed to allocate native hotword data",
      "Failed to allocate internal data buffer",
      "Failed to allocate native hotword recognizer",
      "Failed to allocate multi-channel buffer",
      "Failed to allocate multi-channel buffer.",
      "Failed to allocate internal array for hotword results",
      "Failed to allocate internal array for hotword phrases",
      "Failed to allocate buffer for phrase.",
    };
    for (String text : texts) {
      check(outOfMemory.contains(text), "a failed allocation throws OutOfMemoryError \"" + text
          + "\": the texts thrown were " + outOfMemory);
    }
    TreeSet<String> unexpected = new TreeSet<>(outOfMemory);
    unexpected.removeAll(Arrays.asList(texts));
    check(unexpected.isEmpty(), "no other OutOfMemoryError text: " + unexpected);
  }

  public static void main(String[] args) throws Exception {
    hotwordFixture = args[0];
    endpointerFixture = args[1];
    endpointerResultFields();
    hotwordAllocationFailures();
    Checks.finish();
  }
}
