package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import java.io.File;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Random;
import java.util.Set;

/**
 * Linear symbols made by zint, plain and turned by 90 and 180 degrees, read
 * through the byte-array entry point of the full build.
 */
public final class OnedImageTest {
  static final int CODE128 = 1, CODE39 = 2, CODE93 = 4, CODABAR = 8, EAN13 = 32, EAN8 = 64,
      ITF = 128, UPCA = 512, UPCE = 1024;
  static final int ISBN = 3, PRODUCT = 5, TEXT = 7;

  static final class Case {
    final String symbology, data, text;
    final int format, valueFormat;
    final String[] extra;

    Case(String symbology, String data, int format, String text, int valueFormat, String... extra) {
      this.symbology = symbology;
      this.data = data;
      this.format = format;
      this.text = text;
      this.valueFormat = valueFormat;
      this.extra = extra;
    }
  }

  public static void main(String[] args) throws Exception {
    Linnwader.load(args[0]);
    File dir = TestSupport.tempDir();
    Case[] cases = {
      new Case("CODE128", "Linear 128", CODE128, "Linear 128", TEXT),
      new Case("GS1_128", "[01]09501101530003", CODE128, "]C10109501101530003", TEXT),
      new Case("CODE39", "CODE39 TEST", CODE39, "CODE39 TEST", TEXT),
      new Case("CODE39", "ABC", CODE39, "ABCX", TEXT, "--vers=1"),
      new Case("EXCODE39", "ab", CODE39, "+A+B", TEXT),
      new Case("CODE93", "Code 93", CODE93, "Code 93", TEXT),
      new Case("CODABAR", "A40156B", CODABAR, "A40156B", TEXT),
      new Case("EANX", "590123412345", EAN13, "5901234123457", PRODUCT),
      new Case("EANX", "1234567", EAN8, "12345670", PRODUCT),
      new Case("UPCA", "01234567890", UPCA, "012345678905", PRODUCT),
      new Case("UPCE", "0123456", UPCE, "01234565", PRODUCT),
      new Case("C25INTER", "123456", ITF, "123456", TEXT),
      new Case("C25INTER", "12345", ITF, "123457", TEXT, "--vers=1"),
      new Case("ISBNX", "9780306406157", EAN13, "9780306406157", ISBN),
    };
    String[][] turns = {{}, {"-rotate", "90"}, {"-rotate", "180"}};
    String[] turnNames = {"plain", "rotated 90", "rotated 180"};
    int n = 0;
    for (Case c : cases) {
      List<String> options = new ArrayList<>(List.of("-b", c.symbology, "--notext", "--quietzones",
          "--scale=2", "--height=30"));
      options.addAll(List.of(c.extra));
      options.add("-d");
      options.add(c.data);
      File png = TestSupport.zint(dir, "s" + (n++) + ".png", options.toArray(new String[0]));
      // Another reader's view of the same image, printed for comparison only.
      System.out.println(c.symbology + " " + c.data + ": zbarimg reads " + zbarimg(png));
      for (int t = 0; t < turns.length; t++) {
        String what = c.symbology + " " + c.data + " " + String.join(" ", c.extra) + " " + turnNames[t];
        TestSupport.Gray g = TestSupport.gray(png, turns[t]);
        Barcode[] r = TestSupport.recognize(g, null);
        check(r != null && r.length == 1, what + ": one result, got " + TestSupport.describe(r));
        if (r == null || r.length != 1) continue;
        check(r[0].format == c.format, what + ": format " + r[0].format);
        check(c.text.equals(r[0].rawValue), what + ": text " + r[0].rawValue);
        check(r[0].valueFormat == c.valueFormat, what + ": value format " + r[0].valueFormat);
        check(onSymbol(r[0].cornerPoints, g, t == 1), what + ": corners on the symbol");
      }
    }

    // Ten stacked symbols of different values.
    List<String> stack = new ArrayList<>(List.of(TestSupport.convert()));
    Set<String> want = new HashSet<>();
    for (int k = 0; k < 10; k++) {
      String value = "STACK-" + k;
      want.add(value);
      File f = TestSupport.zint(dir, "stack" + k + ".png", "-b", "CODE128", "--notext", "--quietzones",
          "--scale=2", "--height=20", "-d", value);
      stack.add(f.getPath());
    }
    File stacked = new File(dir, "stacked.png");
    stack.addAll(List.of("-bordercolor", "white", "-border", "0x10", "-append", stacked.getPath()));
    TestSupport.run(stack.toArray(new String[0]));
    Barcode[] all = TestSupport.recognize(TestSupport.gray(stacked), null);
    Set<String> got = new HashSet<>();
    if (all != null) for (Barcode b : all) got.add(b.rawValue);
    check(all != null && all.length == 10 && got.equals(want), "ten stacked symbols: "
        + TestSupport.describe(all));

    // Images without a symbol.
    TestSupport.Gray noise = new TestSupport.Gray();
    noise.width = 320;
    noise.height = 240;
    noise.pixels = new byte[320 * 240];
    new Random(5).nextBytes(noise.pixels);
    Barcode[] r = TestSupport.recognize(noise, null);
    check(r != null && r.length == 0, "noise gives no result");
    File stripes = new File(dir, "stripes.png");
    TestSupport.run(TestSupport.convert(), "-size", "400x120", "pattern:vertical3", stripes.getPath());
    r = TestSupport.recognize(TestSupport.gray(stripes), null);
    check(r != null && r.length == 0, "even stripes give no result: " + TestSupport.describe(r));
    Checks.finish();
  }

  /** What zbarimg prints for an image, or why it printed nothing. */
  static String zbarimg(File png) {
    try {
      Process p = TestSupport.tool("zbarimg", "-q", png.getPath())
          .redirectError(ProcessBuilder.Redirect.DISCARD).start();
      String out = new String(p.getInputStream().readAllBytes()).trim();
      int rc = p.waitFor();
      return out.isEmpty() ? "nothing (exit " + rc + ")" : out;
    } catch (Exception e) {
      return "nothing (" + e.getMessage() + ")";
    }
  }

  /**
   * Whether the corners lie on the dark part of the image (the symbol's bars)
   * within a few pixels, and span most of its length along the reading axis.
   */
  static boolean onSymbol(corvane.graphics.Point[] corners, TestSupport.Gray g, boolean vertical) {
    if (corners == null || corners.length != 4) return false;
    int minX = g.width, minY = g.height, maxX = -1, maxY = -1;
    for (int y = 0; y < g.height; y++) {
      for (int x = 0; x < g.width; x++) {
        if ((g.pixels[y * g.width + x] & 0xff) < 128) {
          minX = Math.min(minX, x);
          maxX = Math.max(maxX, x);
          minY = Math.min(minY, y);
          maxY = Math.max(maxY, y);
        }
      }
    }
    double lo = Double.MAX_VALUE, hi = -Double.MAX_VALUE;
    for (corvane.graphics.Point p : corners) {
      if (p.x < minX - 4 || p.x > maxX + 4 || p.y < minY - 4 || p.y > maxY + 4) {
        System.out.println("corner " + p + " outside " + minX + "," + minY + " " + maxX + "," + maxY);
        return false;
      }
      double along = vertical ? p.y : p.x;
      lo = Math.min(lo, along);
      hi = Math.max(hi, along);
    }
    double length = vertical ? maxY - minY : maxX - minX;
    return hi - lo > 0.9 * length;
  }
}
