package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import java.io.File;
import java.util.Random;

/**
 * QR symbols made by zint and qrencode, distorted with ImageMagick, read
 * through the byte-array entry point of one build (argument: the library).
 */
public final class QrImageTest {
  static File dir;

  public static void main(String[] args) throws Exception {
    Linnwader.load(args[0]);
    dir = TestSupport.tempDir();

    // qrencode: version 3 (29 modules) at 5 pixels with a 4-module margin.
    String text = "https://example.org/distorted?x=1";
    File q = TestSupport.qrencode(dir, "q.png", text, "-v", "3", "-s", "5", "-m", "4");
    double lo = 20, hi = 20 + 29 * 5, size = 29 * 5 + 40;
    double[][] corners = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    double module = 5;

    expect(q, text, corners, module, "plain");
    expect(q, text, corners, module, "inverted", "-negate");
    expect(q, text, flop(corners, size), module, "flopped", "-flop");
    expect(q, text, corners, module, "blurred", "-blur", "0x1.5");
    File jpeg = TestSupport.transform(dir, q, "q.jpg", "-quality", "15");
    expect(jpeg, text, corners, module, "JPEG quality 15");
    // Rotations keep the canvas: pad first so that no corner is cut off.
    double[][] padded = shift(shiftY(corners, 50), 50);
    for (int angle : new int[] {30, 45, 90, 135, 200, 315}) {
      expect(q, text, rotate(padded, angle, size / 2 + 50, size / 2 + 50), module, "rotated " + angle,
          "-bordercolor", "white", "-border", "50", "-background", "white", "-virtual-pixel", "white",
          "-distort", "SRT", Integer.toString(angle));
    }
    double[][] warped = {{35, 25}, {160, 45}, {150, 170}, {25, 150}};
    expect(q, text, warped, module, "perspective-warped", "-virtual-pixel", "white", "-distort", "Perspective",
        String.format("%f,%f %f,%f %f,%f %f,%f %f,%f %f,%f %f,%f %f,%f",
            lo, lo, warped[0][0], warped[0][1], hi, lo, warped[1][0], warped[1][1],
            hi, hi, warped[2][0], warped[2][1], lo, hi, warped[3][0], warped[3][1]));

    // zint: version 7 (45 modules, version information) at 2 x 2 pixels per module.
    String zintText = "zint symbol with version information 0123456789";
    File z = TestSupport.zint(dir, "z.png", "-b", "QRCODE", "--vers=7", "--scale=2", "--quietzones", "-d", zintText);
    double zm = 4, zlo = 4 * zm, zhi = zlo + 45 * zm;
    double[][] zc = {{zlo, zlo}, {zhi, zlo}, {zhi, zhi}, {zlo, zhi}};
    expect(z, zintText, zc, zm, "zint plain");
    double zmid = (zhi + zlo) / 2 + 40;
    expect(z, zintText, rotate(shift(shiftY(zc, 40), 40), 20, zmid, zmid), zm, "zint rotated 20",
        "-bordercolor", "white", "-border", "40", "-background", "white", "-virtual-pixel", "white",
        "-distort", "SRT", "20");
    expect(z, zintText, zc, zm, "zint inverted and blurred", "-negate", "-blur", "0x1");

    // Two symbols side by side.
    File a = TestSupport.qrencode(dir, "a.png", "left symbol", "-v", "2", "-s", "4", "-m", "4");
    File b = TestSupport.qrencode(dir, "b.png", "right symbol", "-v", "2", "-s", "4", "-m", "4");
    File both = new File(dir, "both.png");
    TestSupport.run(TestSupport.convert(), a.getPath(), b.getPath(), "+append", both.getPath());
    Barcode[] two = TestSupport.recognize(TestSupport.gray(both), null);
    check(two != null && two.length == 2, "two symbols: " + TestSupport.describe(two));
    if (two != null && two.length == 2) {
      double w = 25 * 4 + 32;
      boolean leftFirst = "left symbol".equals(two[0].rawValue);
      Barcode left = leftFirst ? two[0] : two[1], right = leftFirst ? two[1] : two[0];
      check("left symbol".equals(left.rawValue) && "right symbol".equals(right.rawValue), "both texts");
      check(TestSupport.cornersNear(left.cornerPoints, square(16, 16 + 100), 4), "left corners");
      check(TestSupport.cornersNear(right.cornerPoints, shift(square(16, 16 + 100), w), 4), "right corners");
    }

    // Images without a symbol.
    TestSupport.Gray noise = new TestSupport.Gray();
    noise.width = 320;
    noise.height = 240;
    noise.pixels = new byte[320 * 240];
    new Random(3).nextBytes(noise.pixels);
    Barcode[] r = TestSupport.recognize(noise, null);
    check(r != null && r.length == 0, "noise gives no result");
    File text1 = new File(dir, "text.png");
    TestSupport.run(TestSupport.convert(), "-size", "400x120", "xc:white", "-draw",
        "rectangle 20,20 60,60 rectangle 100,20 180,100 circle 300,60 330,60", text1.getPath());
    r = TestSupport.recognize(TestSupport.gray(text1), null);
    check(r != null && r.length == 0, "shapes give no result");
    Checks.finish();
  }

  static double[][] square(double lo, double hi) {
    return new double[][] {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  }

  static double[][] shift(double[][] p, double dx) {
    double[][] out = new double[4][];
    for (int i = 0; i < 4; i++) out[i] = new double[] {p[i][0] + dx, p[i][1]};
    return out;
  }

  static double[][] shiftY(double[][] p, double dy) {
    double[][] out = new double[4][];
    for (int i = 0; i < 4; i++) out[i] = new double[] {p[i][0], p[i][1] + dy};
    return out;
  }

  static double[][] flop(double[][] p, double width) {
    double[][] out = new double[4][];
    for (int i = 0; i < 4; i++) out[i] = new double[] {width - p[i][0], p[i][1]};
    return out;
  }

  /** ImageMagick's SRT rotation by `angle` degrees (clockwise in image coordinates) about (cx, cy). */
  static double[][] rotate(double[][] p, double angle, double cx, double cy) {
    double a = Math.toRadians(angle);
    double[][] out = new double[4][];
    for (int i = 0; i < 4; i++) {
      double dx = p[i][0] - cx, dy = p[i][1] - cy;
      out[i] = new double[] {cx + dx * Math.cos(a) - dy * Math.sin(a), cy + dx * Math.sin(a) + dy * Math.cos(a)};
    }
    return out;
  }

  static void expect(File source, String text, double[][] corners, double module, String what,
      String... operations) throws Exception {
    File image = source;
    Barcode[] results = TestSupport.recognize(TestSupport.gray(image, operations), null);
    check(results != null && results.length == 1, what + ": one result, got " + TestSupport.describe(results));
    if (results == null || results.length != 1) return;
    check(results[0].format == Barcode.FORMAT_QR_CODE, what + ": format");
    check(text.equals(results[0].rawValue), what + ": text " + results[0].rawValue);
    check(TestSupport.cornersNear(results[0].cornerPoints, corners, 1.5 * module), what + ": corners");
  }
}
