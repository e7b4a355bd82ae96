package com.veltra.corvane.libraries.linnwader;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import java.io.ByteArrayOutputStream;
import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * Every case of the value-format table (argument: its path) through
 * parseRawValue of the full build: the parsers and the Java conversion of
 * their sub-records together.
 */
public final class ValueFormatTest {
  static final class Case {
    String name;
    int line;
    String raw = "";
    int format = 256;
    List<String[]> fields = new ArrayList<>();
  }

  public static void main(String[] args) throws Exception {
    Linnwader.load("codescan");
    List<Case> cases = read(args[0]);
    check(!cases.isEmpty(), "the table has cases");
    for (Case c : cases) run(c);
    manyEntries();
    Checks.finish();
  }

  static void run(Case c) throws Exception {
    String what = "value_formats.txt:" + c.line + " " + c.name;
    Barcode b = Linnwader.parseRawValue(c.raw, c.format);
    check(b != null, what + ": a result");
    if (b == null) return;
    check(c.raw.equals(b.rawValue) && b.format == c.format, what + ": raw value and format kept");
    int set = TestSupport.subRecordsSet(b).size();
    check(set == ((b.valueFormat == 3 || b.valueFormat == 5 || b.valueFormat == 7) ? 0 : 1),
        what + ": only the sub-record of value format " + b.valueFormat);
    for (String[] field : c.fields) {
      Object value;
      try {
        value = resolve(b, field[0]);
      } catch (ReflectiveOperationException | RuntimeException e) {
        check(false, what + ": " + field[0] + " cannot be read: " + e);
        continue;
      }
      boolean ok;
      if (value instanceof Double) {
        ok = (Double) value == Double.parseDouble(field[1]);
      } else {
        ok = field[1].equals(String.valueOf(value));
      }
      check(ok, what + ": " + field[0] + " is \"" + value + "\", expected \"" + field[1] + "\"");
    }
  }

  /** The value at a path such as "contactInfo.phones[1].number" or "contactInfo.urls.length". */
  static Object resolve(Object root, String path) throws ReflectiveOperationException {
    Object current = root;
    for (String part : path.split("\\.")) {
      if (current == null) throw new NullPointerException("null before " + part);
      if (part.equals("length") && current.getClass().isArray()) {
        current = Array.getLength(current);
        continue;
      }
      int index = -1;
      int bracket = part.indexOf('[');
      if (bracket >= 0) {
        index = Integer.parseInt(part.substring(bracket + 1, part.length() - 1));
        part = part.substring(0, bracket);
      }
      Field f = current.getClass().getField(part);
      current = f.get(current);
      if (index >= 0) current = Array.get(current, index);
    }
    return current;
  }

  /** A contact with 200 phones and 50 e-mails converts whole (and, under -Xcheck:jni, cleanly). */
  static void manyEntries() {
    StringBuilder card = new StringBuilder("BEGIN:VCARD\nVERSION:3.0\nFN:Busy Person\n");
    for (int i = 0; i < 200; i++) card.append("TEL;TYPE=WORK:+1 555 ").append(1000 + i).append('\n');
    for (int i = 0; i < 50; i++) card.append("EMAIL:p").append(i).append("@example.org\n");
    card.append("END:VCARD");
    Barcode b = Linnwader.parseRawValue(card.toString(), 256);
    check(b != null && b.contactInfo != null, "large vCard: a contact");
    if (b == null || b.contactInfo == null) return;
    check(b.contactInfo.phones.length == 200 && b.contactInfo.emails.length == 50,
        "large vCard: every phone and e-mail");
    check("+1 555 1199".equals(b.contactInfo.phones[199].number) && b.contactInfo.phones[199].type == 1,
        "large vCard: the last phone");
    check("p49@example.org".equals(b.contactInfo.emails[49].address), "large vCard: the last e-mail");
  }

  static List<Case> read(String path) throws Exception {
    List<Case> cases = new ArrayList<>();
    List<String> lines = Files.readAllLines(Paths.get(path), StandardCharsets.UTF_8);
    for (int n = 0; n < lines.size(); n++) {
      String line = lines.get(n);
      if (line.isEmpty() || line.startsWith("#")) continue;
      int space = line.indexOf(' ');
      if (space < 0) throw new IllegalArgumentException(path + ":" + (n + 1) + ": no value");
      String key = line.substring(0, space);
      String value = unescape(line.substring(space + 1));
      if (key.equals("case")) {
        Case c = new Case();
        c.name = value;
        c.line = n + 1;
        cases.add(c);
      } else if (key.equals("raw")) {
        cases.get(cases.size() - 1).raw = value;
      } else if (key.equals("format")) {
        cases.get(cases.size() - 1).format = Integer.parseInt(value);
      } else {
        cases.get(cases.size() - 1).fields.add(new String[] {key, value});
      }
    }
    return cases;
  }

  /** The table's escapes (as the C++ reader takes them), decoded as UTF-8. */
  static String unescape(String text) throws CharacterCodingException {
    byte[] in = text.getBytes(StandardCharsets.UTF_8);
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    for (int i = 0; i < in.length; i++) {
      if (in[i] != '\\' || i + 1 == in.length) {
        out.write(in[i]);
        continue;
      }
      byte c = in[++i];
      if (c == 'n') {
        out.write('\n');
      } else if (c == 'r') {
        out.write('\r');
      } else if (c == 't') {
        out.write('\t');
      } else if (c == '\\') {
        out.write('\\');
      } else if (c == 'x' && i + 2 < in.length && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
        out.write(hex(in[i + 1]) * 16 + hex(in[i + 2]));
        i += 2;
      } else {
        out.write('\\');
        out.write(c);
      }
    }
    // Every text of the table is valid UTF-8, as a Java String must be.
    return StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
        .decode(java.nio.ByteBuffer.wrap(out.toByteArray())).toString();
  }

  static int hex(byte c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
}
