import com.veltra.corvane.libraries.linnwader.Barcode;
import com.veltra.corvane.libraries.linnwader.Linnwader;
import com.veltra.corvane.libraries.linnwader.RecognitionOptions;
import corvane.graphics.Bitmap;
import corvane.graphics.Point;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * Decodes one RGBA image through a build of the barcode reader and prints
 * what it found.
 *
 *   java -Djava.library.path=<dir> CodescanCheck <library> <file.rgba> <width> <height> [formats]
 *
 * Exits 0 when at least one symbol was found, 1 when none was, 2 on bad use.
 */
public final class CodescanCheck {
  public static void main(String[] args) throws Exception {
    if (args.length < 4) {
      System.err.println("usage: CodescanCheck <library> <file.rgba> <width> <height> [formats]");
      System.exit(2);
    }
    Linnwader.load(args[0]);
    byte[] rgba = Files.readAllBytes(Paths.get(args[1]));
    int width = Integer.parseInt(args[2]);
    int height = Integer.parseInt(args[3]);
    if (rgba.length != 4 * width * height) {
      System.err.println("expected " + 4 * width * height + " bytes, got " + rgba.length);
      System.exit(2);
    }
    RecognitionOptions options = new RecognitionOptions(args.length > 4 ? Integer.parseInt(args[4]) : 0);
    Bitmap bitmap = Bitmap.fromRgba(width, height, 0, rgba);
    Barcode[] results = Linnwader.recognizeBitmapNative(bitmap, options);
    if (results == null) {
      System.out.println("  recognition failed (null result)");
      System.exit(1);
    }
    System.out.println("  " + results.length + " symbol(s)");
    for (Barcode b : results) {
      StringBuilder corners = new StringBuilder();
      for (Point p : b.cornerPoints) corners.append(" ").append(p);
      System.out.println("  format " + b.format + " (" + formatName(b.format) + "), value format "
          + b.valueFormat + ", " + b.rawBytes.length + " raw bytes");
      System.out.println("  text: " + new String(b.rawValue.getBytes(StandardCharsets.UTF_8), StandardCharsets.UTF_8));
      System.out.println("  corners (top-left, top-right, bottom-right, bottom-left):" + corners);
    }
    System.exit(results.length > 0 ? 0 : 1);
  }

  static String formatName(int format) {
    switch (format) {
      case 256: return "QR Code";
      case 16: return "Data Matrix";
      case 2048: return "PDF417";
      case 4096: return "Aztec";
      case 32768: return "token code";
      default: return "one-dimensional";
    }
  }
}
