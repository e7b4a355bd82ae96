package com.veltra.corvane.libraries.linnwader;

import corvane.graphics.Point;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Field;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;

/** Outside tools and images for the Java test programs (their checks: com.veltra.testing.Checks). */
final class TestSupport {
  private TestSupport() {}

  /**
   * A folder of the program's own, removed with everything in it when the JVM
   * ends (File.deleteOnExit would remove it only if it were empty).
   */
  static File tempDir() throws IOException {
    Path dir = Files.createTempDirectory("codescan_java");
    Runtime.getRuntime().addShutdownHook(new Thread(() -> deleteTree(dir)));
    return dir.toFile();
  }

  private static void deleteTree(Path dir) {
    try (Stream<Path> paths = Files.walk(dir)) {
      paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
    } catch (IOException e) {
      System.err.println("cannot remove " + dir + ": " + e.getMessage());
    }
  }

  /**
   * A process of an outside tool. It does not inherit LD_PRELOAD, which a
   * sanitizer build sets for this JVM alone: a tool such as zbarimg hangs with a
   * sanitizer runtime preloaded.
   */
  static ProcessBuilder tool(String... command) {
    ProcessBuilder builder = new ProcessBuilder(command);
    builder.environment().remove("LD_PRELOAD");
    return builder;
  }

  /** Runs a command and returns its standard output; fails the program on a non-zero exit. */
  static byte[] run(String... command) throws IOException, InterruptedException {
    ProcessBuilder builder = tool(command);
    builder.redirectError(ProcessBuilder.Redirect.INHERIT);
    Process process = builder.start();
    process.getOutputStream().close();
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (InputStream in = process.getInputStream()) {
      in.transferTo(out);
    }
    int status = process.waitFor();
    if (status != 0) {
      throw new IOException("command failed (" + status + "): " + String.join(" ", command));
    }
    return out.toByteArray();
  }

  static String convert() {
    return new File("/usr/bin/convert").canExecute() ? "/usr/bin/convert" : "convert";
  }

  /** An 8-bit grey image. */
  static final class Gray {
    int width;
    int height;
    byte[] pixels;
  }

  /** Reads an image through convert after the given operations. */
  static Gray gray(File file, String... operations) throws IOException, InterruptedException {
    List<String> command = new ArrayList<>();
    command.add(convert());
    command.add(file.getPath());
    command.addAll(Arrays.asList(operations));
    command.addAll(Arrays.asList("-colorspace", "Gray", "-depth", "8", "pgm:-"));
    return parsePgm(run(command.toArray(new String[0])));
  }

  /** The pixels of an 8-bit binary PGM: P5 <w> <h> 255 <pixels>. */
  static Gray parsePgm(byte[] pgm) {
    int at = 0;
    int[] fields = new int[3];
    StringBuilder token = new StringBuilder();
    int field = -1;
    while (field < 3) {
      char c = (char) (pgm[at++] & 0xFF);
      if (Character.isWhitespace(c)) {
        if (token.length() > 0) {
          if (field >= 0) fields[field] = Integer.parseInt(token.toString());
          field++;
          token.setLength(0);
        }
      } else {
        token.append(c);
      }
    }
    Gray g = new Gray();
    g.width = fields[0];
    g.height = fields[1];
    g.pixels = Arrays.copyOfRange(pgm, at, at + g.width * g.height);
    return g;
  }

  /** The RGBA bytes of an image (width and height from identify). */
  static byte[] rgba(File file, int[] size) throws IOException, InterruptedException {
    String[] wh = new String(run("identify", "-format", "%w %h", file.getPath())).trim().split(" ");
    size[0] = Integer.parseInt(wh[0]);
    size[1] = Integer.parseInt(wh[1]);
    return run(convert(), file.getPath(), "-depth", "8", "rgba:-");
  }

  static File qrencode(File dir, String name, String text, String... options)
      throws IOException, InterruptedException {
    File out = new File(dir, name);
    List<String> command = new ArrayList<>(Arrays.asList("qrencode", "-o", out.getPath()));
    command.addAll(Arrays.asList(options));
    command.add(text);
    run(command.toArray(new String[0]));
    return out;
  }

  static File zint(File dir, String name, String... options) throws IOException, InterruptedException {
    File out = new File(dir, name);
    List<String> command = new ArrayList<>(Arrays.asList("zint", "-o", out.getPath()));
    command.addAll(Arrays.asList(options));
    run(command.toArray(new String[0]));
    return out;
  }

  static File transform(File dir, File in, String name, String... operations)
      throws IOException, InterruptedException {
    File out = new File(dir, name);
    List<String> command = new ArrayList<>();
    command.add(convert());
    command.add(in.getPath());
    command.addAll(Arrays.asList(operations));
    command.add(out.getPath());
    run(command.toArray(new String[0]));
    return out;
  }

  static Barcode[] recognize(Gray g, Object options) {
    return Linnwader.recognizeNative(g.width, g.height, g.pixels, options);
  }

  /** The reader's corner order for four points: top-left, top-right, bottom-right, bottom-left. */
  static double[][] order(double[][] p) {
    double[][] s = p.clone();
    Arrays.sort(s, (a, b) -> Double.compare(a[0], b[0]));
    double[] tl = s[0][1] <= s[1][1] ? s[0] : s[1];
    double[] bl = s[0][1] <= s[1][1] ? s[1] : s[0];
    double[] tr = s[2][1] <= s[3][1] ? s[2] : s[3];
    double[] br = s[2][1] <= s[3][1] ? s[3] : s[2];
    return new double[][] {tl, tr, br, bl};
  }

  /**
   * Whether the corners lie within `tolerance` pixels of the expected ones, in
   * the reader's order. A symbol standing on a corner has two corners of equal
   * x, whose order is not fixed: it is compared as a set.
   */
  static boolean cornersNear(Point[] corners, double[][] expected, double tolerance) {
    if (corners == null || corners.length != 4) return false;
    double[][] sorted = expected.clone();
    Arrays.sort(sorted, (a, b) -> Double.compare(a[0], b[0]));
    boolean diamond = sorted[2][0] - sorted[1][0] < 2 * tolerance;
    if (diamond) {
      for (double[] want : expected) {
        boolean found = false;
        for (Point c : corners) found |= Math.hypot(c.x - want[0], c.y - want[1]) <= tolerance;
        if (!found) return false;
      }
      return true;
    }
    double[][] want = order(expected);
    for (int i = 0; i < 4; i++) {
      if (Math.hypot(corners[i].x - want[i][0], corners[i].y - want[i][1]) > tolerance) {
        System.out.println("corner " + i + " at " + corners[i] + ", expected ("
            + want[i][0] + ", " + want[i][1] + ")");
        return false;
      }
    }
    return true;
  }

  static String describe(Barcode[] results) {
    if (results == null) return "null";
    StringBuilder s = new StringBuilder("[");
    for (Barcode b : results) s.append(b.format).append(":").append(b.rawValue).append(" ");
    return s.append("]").toString();
  }

  /** The names of the Barcode's sub-record fields (of a class nested in Barcode) that are set. */
  static List<String> subRecordsSet(Barcode b) {
    List<String> set = new ArrayList<>();
    for (Field f : Barcode.class.getFields()) {
      if (f.getType().getEnclosingClass() != Barcode.class) continue;
      try {
        if (f.get(b) != null) set.add(f.getName());
      } catch (IllegalAccessException e) {
        throw new AssertionError(e);
      }
    }
    return set;
  }
}
