package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;

/**
 * The matrix symbologies through the byte-array entry point of the full
 * build: Data Matrix made by dmtxwrite (every encodation) and zint (square,
 * extended rectangular, GS1, turned), Aztec made by zint (compact, full, turned,
 * runes), and a token code drawn by the test renderer, which only its own
 * format bit reads.
 *
 *   MatrixImageTest <library> <token renderer>
 */
public final class MatrixImageTest {
  static final int DATA_MATRIX = 16, AZTEC = 4096, TOKEN = 32768;

  public static void main(String[] args) throws Exception {
    Linnwader.load(args[0]);
    File dir = TestSupport.tempDir();
    int n = 0;

    // Characters that every encodation holds (X12 has no lower case).
    String upper = "MATRIX 2026 DOCK 4711 ABCDEF";
    File input = new File(dir, "text.txt");
    Files.write(input.toPath(), upper.getBytes(StandardCharsets.US_ASCII));
    for (String e : new String[] {"a", "c", "t", "x", "e", "8", "b"}) {
      File png = new File(dir, "dm" + (n++) + ".png");
      TestSupport.run("dmtxwrite", "-d", "4", "-m", "20", "-e", e, "-o", png.getPath(), input.getPath());
      expectOne(TestSupport.gray(png), DATA_MATRIX, upper, "dmtxwrite -e " + e);
    }
    String[][] zint = {
      {"--dmre", "--vers=40"},
      {"--vers=12"},
      {"--vers=30"},
    };
    for (String[] options : zint) {
      String what = String.join(" ", options);
      String want = "zint " + what;
      File png = TestSupport.zint(dir, "z" + (n++) + ".png", concat(
          new String[] {"-b", "DATAMATRIX", "--scale=3", "-d", want}, options));
      expectOne(TestSupport.gray(png, "-bordercolor", "white", "-border", "20"), DATA_MATRIX, want, what);
    }
    File gs1 = TestSupport.zint(dir, "gs1.png", "-b", "DATAMATRIX", "--scale=3", "--gs1", "-d",
        "[01]09501101530003[17]261231[10]AB-123");
    Barcode[] r = only(TestSupport.gray(gs1, "-bordercolor", "white", "-border", "20"), DATA_MATRIX);
    check(r != null && r.length == 1 && r[0].rawValue.contains("0109501101530003"),
        "GS1 Data Matrix: " + TestSupport.describe(r));
    String text = "Matrix 2026-12-15: dock/4711 ABCdef";
    File turned = TestSupport.zint(dir, "turned.png", "-b", "DATAMATRIX", "--scale=4", "-d", text);
    expectOne(TestSupport.gray(turned, "-bordercolor", "white", "-border", "30", "-background", "white",
        "-rotate", "30"), DATA_MATRIX, text, "Data Matrix turned by 30");

    for (String vers : new String[] {"2", "4", "8", "24"}) {
      String t = "Aztec in Java " + vers;
      File png = TestSupport.zint(dir, "az" + (n++) + ".png", "-b", "AZTEC", "--scale=3", "--vers=" + vers,
          "-d", t);
      expectOne(TestSupport.gray(png, "-bordercolor", "white", "-border", "20"), AZTEC, t, "Aztec " + vers);
      expectOne(TestSupport.gray(png, "-bordercolor", "white", "-border", "20", "-rotate", "270"), AZTEC, t,
          "Aztec " + vers + " turned");
    }
    File rune = TestSupport.zint(dir, "rune.png", "-b", "AZRUNE", "--scale=4", "-d", "42");
    r = only(TestSupport.gray(rune, "-bordercolor", "white", "-border", "20"), AZTEC);
    check(r != null && r.length == 1 && r[0].rawBytes.length == 1 && r[0].rawBytes[0] == 42,
        "Aztec rune 42: " + TestSupport.describe(r));

    File token = new File(dir, "token.pgm");
    TestSupport.run(args[1], token.getPath(), "987654321", "3", "480");
    TestSupport.Gray g = TestSupport.gray(token);
    String json = "{\"typeNumber\": \"3\", \"entityId\": \"987654321\", \"shortToken\": \"\"}";
    r = only(g, TOKEN);
    check(r != null && r.length == 1 && r[0].format == TOKEN && json.equals(r[0].rawValue)
        && r[0].rawBytes.length == 0 && r[0].cornerPoints.length == 4, "token: " + TestSupport.describe(r));
    r = TestSupport.recognize(g, null);
    check(r != null && r.length == 0, "token with every format: " + TestSupport.describe(r));
    Checks.finish();
  }

  static String[] concat(String[] a, String[] b) {
    String[] out = new String[a.length + b.length];
    System.arraycopy(a, 0, out, 0, a.length);
    System.arraycopy(b, 0, out, a.length, b.length);
    return out;
  }

  static Barcode[] only(TestSupport.Gray g, int format) {
    RecognitionOptions options = new RecognitionOptions();
    options.barcodeFormats = format;
    return Linnwader.recognizeNative(g.width, g.height, g.pixels, options);
  }

  static void expectOne(TestSupport.Gray g, int format, String text, String what) {
    Barcode[] r = only(g, format);
    check(r != null && r.length == 1 && r[0].format == format && text.equals(r[0].rawValue),
        what + ": " + TestSupport.describe(r));
    Barcode[] all = TestSupport.recognize(g, null);
    check(all != null && all.length == 1 && text.equals(all[0].rawValue),
        what + " with every format: " + TestSupport.describe(all));
  }
}
