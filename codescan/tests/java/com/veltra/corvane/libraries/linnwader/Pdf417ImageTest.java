package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/**
 * PDF417 symbols made by zint (column counts, security levels, row counts,
 * ECI, structured append), plain and turned, warped, blurred and compressed
 * by ImageMagick, read through the byte-array entry point of the full build;
 * and a licence text that comes back as a filled driver-licence record.
 */
public final class Pdf417ImageTest {
  static final int PDF417 = 2048;

  static final class Case {
    final String what, text;
    final String[] options;

    Case(String what, String text, String... options) {
      this.what = what;
      this.text = text;
      this.options = options;
    }
  }

  static final String SENTENCE = "PDF417 stacks rows of codewords; each row has indicators.";

  public static void main(String[] args) throws Exception {
    Linnwader.load(args[0]);
    File dir = TestSupport.tempDir();
    List<Case> cases = new ArrayList<>();
    for (int cols : new int[] {1, 2, 3, 5, 8, 12, 20, 30}) {
      // Wide symbols get more text, so that they stay tall enough to binarize.
      String text = "Columns " + cols + ": " + SENTENCE.repeat(1 + cols / 6);
      cases.add(new Case("--cols=" + cols, text, "--cols=" + cols));
    }
    for (int level = 0; level <= 8; level++) {
      cases.add(new Case("--secure=" + level, "Security level " + level + " text", "--secure=" + level,
          "--cols=" + (level < 7 ? 4 : 12)));
    }
    cases.add(new Case("--rows=20", "Twenty rows of four columns", "--rows=20", "--cols=4"));
    cases.add(new Case("--rows=3", "Three rows", "--rows=3", "--cols=10", "--scale=5"));
    cases.add(new Case("numeric", "12345678901234567890123456789012345678901234567890", "--cols=4"));
    cases.add(new Case("bytes", "Gr\u00fc\u00dfe aus M\u00fcnchen, caf\u00e9 cr\u00e8me", "--cols=5"));
    cases.add(new Case("--eci=7", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440", "--eci=7",
        "--cols=4"));
    cases.add(new Case("--eci=26", "UTF-8 \u2713 \u00e9\u00e8", "--eci=26", "--cols=4"));
    cases.add(new Case("--structapp", "Second segment of three", "--structapp=2,3,4711", "--cols=4"));
    cases.add(new Case("mixed modes", "Order 42: ab-CD/ef 0123456789012345 ~!", "--cols=6"));

    int n = 0;
    for (Case c : cases) {
      List<String> options = new ArrayList<>(List.of("-b", "PDF417"));
      options.addAll(List.of(c.options));
      if (!options.stream().anyMatch(o -> o.startsWith("--scale"))) options.add("--scale=2");
      options.add("-d");
      options.add(c.text);
      File png = TestSupport.zint(dir, "p" + (n++) + ".png", options.toArray(new String[0]));
      expectOne(TestSupport.gray(png, "-bordercolor", "white", "-border", "16"), c.text, c.what);
    }

    // One symbol turned, warped, blurred and compressed.
    File base = TestSupport.zint(dir, "base.png", "-b", "PDF417", "--scale=3", "--cols=4", "-d", SENTENCE);
    String[][] transforms = {
      {"-rotate", "180"},
      {"-rotate", "90"},
      {"-rotate", "270"},
      {"-flip"},
      {"-rotate", "4"},
      {"-rotate", "-3"},
      {"-virtual-pixel", "white", "-distort", "Perspective",
       "0,0 12,8  %[fx:w],0 %[fx:w-4],0  0,%[fx:h] 0,%[fx:h]  %[fx:w],%[fx:h] %[fx:w-14],%[fx:h-6]"},
      {"-blur", "0x1"},
      {"-quality", "35"},
    };
    for (String[] t : transforms) {
      String what = String.join(" ", t);
      List<String> ops = new ArrayList<>(List.of("-bordercolor", "white", "-border", "24"));
      ops.addAll(List.of(t));
      String suffix = what.equals("-quality 35") ? ".jpg" : ".png";
      File out = TestSupport.transform(dir, base, "t" + (n++) + suffix, ops.toArray(new String[0]));
      expectOne(TestSupport.gray(out), SENTENCE, what);
    }

    licence(dir);

    // Images without a symbol.
    TestSupport.Gray noise = new TestSupport.Gray();
    noise.width = 320;
    noise.height = 240;
    noise.pixels = new byte[320 * 240];
    new Random(417).nextBytes(noise.pixels);
    Barcode[] r = pdf417Only(noise);
    check(r != null && r.length == 0, "noise gives nothing: " + TestSupport.describe(r));
    File stripes = new File(dir, "stripes.png");
    TestSupport.run(TestSupport.convert(), "-size", "400x160", "pattern:vertical3", stripes.getPath());
    r = pdf417Only(TestSupport.gray(stripes));
    check(r != null && r.length == 0, "even stripes give nothing: " + TestSupport.describe(r));
    Checks.finish();
  }

  static Barcode[] pdf417Only(TestSupport.Gray g) {
    RecognitionOptions options = new RecognitionOptions();
    options.barcodeFormats = PDF417;
    return Linnwader.recognizeNative(g.width, g.height, g.pixels, options);
  }

  static void expectOne(TestSupport.Gray g, String text, String what) {
    Barcode[] r = pdf417Only(g);
    check(r != null && r.length == 1 && r[0].format == PDF417 && text.equals(r[0].rawValue),
        what + ": " + TestSupport.describe(r));
    // Every symbology at once finds the same single symbol.
    Barcode[] all = TestSupport.recognize(g, null);
    check(all != null && all.length == 1 && text.equals(all[0].rawValue),
        what + " with every format: " + TestSupport.describe(all));
  }

  /** A licence text with its control characters, given to zint as a file. */
  static void licence(File dir) throws Exception {
    String text = "@\n\u001e\rANSI 636014040002ZV00410008DL00490153ZVZVAXX\nDLDAQD1234567\n"
        + "DCSPUBLIC\nDACJOHN\nDADQUINCY\nDBB01311980\nDBA02012030\nDBD01012022\nDBC1\n"
        + "DAG789 E OAK ST\nDAIANYTOWN\nDAJCA\nDAK902230000\nDCGUSA\nDAANOT,USED,HERE\r";
    File data = new File(dir, "licence.txt");
    Files.write(data.toPath(), text.getBytes(StandardCharsets.ISO_8859_1));
    File png = TestSupport.zint(dir, "licence.png", "-b", "PDF417", "--scale=2", "--cols=8",
        "--binary", "-i", data.getPath());
    Barcode[] r = pdf417Only(TestSupport.gray(png, "-bordercolor", "white", "-border", "16"));
    check(r != null && r.length == 1 && text.equals(r[0].rawValue), "licence: " + TestSupport.describe(r));
    if (r == null || r.length != 1) return;
    Barcode b = r[0];
    Barcode.DriverLicense dl = b.driverLicense;
    check(b.valueFormat == 12 && dl != null, "licence: a driver-licence record");
    if (dl == null) return;
    check("DL".equals(dl.documentType) && "D1234567".equals(dl.licenseNumber)
        && "PUBLIC".equals(dl.lastName) && "JOHN".equals(dl.firstName)
        && "QUINCY".equals(dl.middleName) && "01311980".equals(dl.birthDate)
        && "02012030".equals(dl.expiryDate) && "01012022".equals(dl.issueDate)
        && "1".equals(dl.gender) && "789 E OAK ST".equals(dl.addressStreet)
        && "ANYTOWN".equals(dl.addressCity) && "CA".equals(dl.addressState)
        && "902230000".equals(dl.addressZip) && "USA".equals(dl.issuingCountry),
        "licence: its fields");
  }
}
