import com.veltra.corvane.libraries.linnwader.Barcode;
import com.veltra.corvane.libraries.linnwader.Linnwader;
import com.veltra.corvane.libraries.linnwader.RecognitionOptions;
import corvane.graphics.Bitmap;
import corvane.graphics.Point;
import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * Decodes one RGBA image through a build of the barcode reader and prints
 * what it found: each symbol's text, format, value format and corners, and
 * the fields of its parsed value (Wi-Fi passwords and licence data masked).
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
      printSubRecord(b);
    }
    System.exit(results.length > 0 ? 0 : 1);
  }

  /** The sub-record that holds a value (one at most): a field of a class nested in Barcode. */
  static void printSubRecord(Barcode b) throws ReflectiveOperationException {
    System.out.println("  display value: " + b.displayValue);
    for (Field field : Barcode.class.getFields()) {
      if (field.getType().getEnclosingClass() != Barcode.class) continue;
      String name = field.getName();
      Object record = field.get(b);
      if (record == null) continue;
      System.out.println("  " + name + ":");
      // Secrets and identity data are parsed for the caller, not printed.
      print(record, "    ", name.equals("driverLicense"));
    }
  }

  static void print(Object record, String indent, boolean hidden) throws ReflectiveOperationException {
    for (Field f : record.getClass().getFields()) {
      Object value = f.get(record);
      String name = f.getName();
      if (value == null) {
        continue;
      } else if (value.getClass().isArray()) {
        int n = Array.getLength(value);
        System.out.println(indent + name + ": " + n + " entr" + (n == 1 ? "y" : "ies"));
        for (int i = 0; i < n; i++) {
          Object item = Array.get(value, i);
          if (item instanceof String) {
            System.out.println(indent + "  [" + i + "] " + item);
          } else {
            System.out.println(indent + "  [" + i + "]");
            print(item, indent + "    ", hidden);
          }
        }
      } else if (value instanceof String || value instanceof Number || value instanceof Boolean) {
        boolean secret = hidden || (record instanceof Barcode.WiFi && name.equals("password"));
        String text = value.toString();
        if (secret && !text.isEmpty()) text = "(" + text.length() + " characters, not shown)";
        System.out.println(indent + name + ": " + text);
      } else {
        System.out.println(indent + name + ":");
        print(value, indent + "  ", hidden);
      }
    }
  }

  static String formatName(int format) {
    switch (format) {
      case 256: return "QR Code";
      case 16: return "Data Matrix";
      case 2048: return "PDF417";
      case 4096: return "Aztec";
      case 32768: return "token code";
      case 1: return "Code 128";
      case 2: return "Code 39";
      case 4: return "Code 93";
      case 8: return "Codabar";
      case 32: return "EAN-13";
      case 64: return "EAN-8";
      case 128: return "ITF";
      case 512: return "UPC-A";
      case 1024: return "UPC-E";
      default: return "one-dimensional";
    }
  }
}
