// Reads the decode-rate corpus (the manifest written by decode_corpus.sh)
// through the C++ entry point, writes what each image gave, and reports per
// symbology, distortion family and level: the decode rate (exact text and
// format), false results, symbols reported more than once, the corner error
// in modules, the yardstick's rate on the same images and the time per image.
//
//   codescan_decode_rate <manifest> <results out> [--report <dir>]
//       [--shortfalls <file>] [--rates report]
//   codescan_decode_rate <manifest> <results out> --against <full results>
//
// The first form (full build) fails on a false or repeated result, on a
// clean or mildest-level symbol not read, on corners more than 1.5 modules
// off below the hardest level, and on a level where the yardstick reads more. The second form (the
// QR-only build) fails unless QR images give what the full build gave and
// every other image gives nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"
#include "codescan/testing/iconv_converter.h"

namespace {

// The corners are x, y pairs in picture pixels. Their order doesn't matter, because Read matches
// each one to the nearest reported corner.
struct Expected {
  int32_t format = 0;
  std::string text;
  std::vector<float> corners;  // eight numbers, or none
};

// One manifest line. `formats` is passed to the recognizer as its format selection and is also
// part of the keys that tell two readings of the same file apart. `module` is the module size in
// pixels, with 0 meaning unknown, and `yardstick` is "-" when there is no yardstick result for the
// image.
struct Image {
  std::string file, symbology, family, parameter, yardstick;
  int level = 0;
  int32_t formats = 0;
  float module = 0;
  std::vector<Expected> expected;
};

std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(s);
  while (std::getline(in, field, separator)) out.push_back(field);
  // getline yields no field after a trailing separator, so the empty last field is added here.
  // "a\tb\t" gives three fields, which lets a results line with no results still split into file,
  // formats and an empty list. An empty string gives no fields at all.
  if (!s.empty() && s.back() == separator) out.emplace_back();
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Takes two digits at a time, so "4142" becomes "AB". The digits must be hexadecimal, since
  // std::stoi throws on a pair it can't parse.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned so that the shift gives an index of 0 to 15. With a signed
  // char, a byte such as 0xE9 would be negative and index before the table.
  for (const unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Expects nine tab-separated fields and returns false for a wrong count. Level and formats must be
// numbers, because std::stoi throws otherwise.
bool ParseLine(const std::string& line, Image* image) {
  const std::vector<std::string> f = Split(line, '\t');
  if (f.size() != 9) return false;
  image->file = f[0];
  image->symbology = f[1];
  image->family = f[2];
  image->level = std::stoi(f[3]);
  image->parameter = f[4];
  image->formats = std::stoi(f[5]);
  // A module size of 0 later makes Read skip the corner measurement, which divides by it.
  image->module = f[6] == "-" ? 0 : std::stof(f[6]);
  // Stored before the expected symbols are parsed, because an image that expects none returns on
  // the next line.
  image->yardstick = f[8];
  if (f[7] == "-") return true;
  // Symbols are separated by ";" and each has three parts separated by ",": the format, the text
  // in hex and the corners. Hex keeps separators that occur in the text from splitting the entry.
  for (const std::string& entry : Split(f[7], ';')) {
    const std::vector<std::string> parts = Split(entry, ',');
    if (parts.size() != 3) return false;
    Expected e;
    e.format = std::stoi(parts[0]);
    e.text = FromHex(parts[1]);
    if (parts[2] != "-") {
      std::istringstream numbers(parts[2]);
      float v;
      while (numbers >> v) e.corners.push_back(v);
      // Read indexes the corners up to element 7 whenever the list isn't empty, so any count other
      // than eight is refused here.
      if (e.corners.size() != 8) return false;
    }
    image->expected.push_back(std::move(e));
  }
  return true;
}

bool LoadPgm(const std::string& file, std::string* bytes, int* width, int* height,
             size_t* offset) {
  std::ifstream in(file, std::ios::binary);
  // A file that can't be opened leaves `bytes` empty. Reading the header then fails and the
  // function returns false.
  bytes->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream header(*bytes);
  std::string magic;
  int maxValue = 0;
  header >> magic >> *width >> *height >> maxValue;
  // Exactly one whitespace character separates the header from the pixels. Skipping more would
  // swallow leading pixels whose value happens to equal a whitespace character.
  header.get();
  // Must come before tellg, which returns -1 on a failed stream and would turn into a huge offset.
  if (!header) return false;
  *offset = static_cast<size_t>(header.tellg());
  // The size check guarantees width times height bytes from the offset on, which Read hands to the
  // recognizer without copying. Extra bytes at the end are accepted.
  return magic == "P5" && maxValue == 255 && *width > 0 && *height > 0 &&
         bytes->size() >= *offset + static_cast<size_t>(*width) * *height;
}

// What one image gave.
struct Outcome {
  int read = 0;      // expected symbols read exactly once or more
  int falses = 0;    // results that match no expected symbol
  int repeats = 0;   // expected symbols reported more than once
  float cornerError = -1;  // the largest, in modules; -1 when not measured
  bool leftFirst = false;  // several symbols: the first expected came first
  double ms = 0;
  std::string line;  // the results, for the results file
};

// Runs the recognizer on one image and scores the results against the expected symbols. RunFull
// adds the counts up per row, while RunQrOnly uses only `line`.
Outcome Read(const Image& image) {
  Outcome o;
  std::string bytes;
  int width = 0, height = 0;
  size_t offset = 0;
  if (!LoadPgm(image.file, &bytes, &width, &height, &offset)) {
    std::cerr << image.file << ": not an 8-bit PGM\n";
    // Counted as a false result so that RunFull reports a failure for an image that can't be
    // loaded.
    o.falses = 1;
    return o;
  }
  // Text in other character sets converts as the Java side converts it.
  static linnwader::testing::IconvConverter converter;
  linnwader::RecognitionOptions options;
  options.barcodeFormats = image.formats;
  options.encodingsConverter = &converter;
  std::vector<linnwader::Barcode> results;
  // Only the recognition is timed; loading the file and scoring the results lie outside the
  // measured span.
  const auto start = std::chrono::steady_clock::now();
  linnwader::Linnwader::Recognize(
      {reinterpret_cast<const uint8_t*>(bytes.data() + offset), width, height, width}, options,
      &results);
  o.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
             .count();

  std::vector<std::string> entries;
  std::vector<int> seen(image.expected.size(), 0);
  for (size_t r = 0; r < results.size(); ++r) {
    const linnwader::Barcode& b = results[r];
    entries.push_back(std::to_string(b.format) + ":" + ToHex(b.rawValue));
    // An index equal to the size of the list means that no expected symbol has both this format
    // and this exact text.
    size_t match = image.expected.size();
    for (size_t e = 0; e < image.expected.size(); ++e) {
      if (image.expected[e].format == b.format && image.expected[e].text == b.rawValue) match = e;
    }
    if (match == image.expected.size()) {
      ++o.falses;
      std::cerr << image.file << ": false result, format " << b.format << " \"" << b.rawValue
                << "\"\n";
      continue;
    }
    if (r == 0 && match == 0) o.leftFirst = true;
    // Compares with 2 rather than counting each extra report, so a symbol reported three times
    // adds one repeat, not two.
    if (++seen[match] == 2) ++o.repeats;
    const Expected& e = image.expected[match];
    // Corners are measured only when the manifest gives them, the result has four and the module
    // size is known. Otherwise the error stays at -1, which the report prints as "-".
    if (e.corners.empty() || b.cornerPoints.size() != 4 || image.module <= 0) continue;
    // The corners as a set: each expected corner to its nearest reported one.
    float worst = 0;
    for (int c = 0; c < 4; ++c) {
      float nearest = 1e9f;
      for (const linnwader::Point& p : b.cornerPoints) {
        // The distance is in pixels; dividing by the module size below makes images of different
        // scales comparable. A corner 3 pixels off with 2-pixel modules is 1.5 modules off, which
        // is still within RunFull's limit.
        nearest = std::min(nearest, std::hypot(p.x - e.corners[2 * c], p.y - e.corners[2 * c + 1]));
      }
      worst = std::max(worst, nearest / image.module);
    }
    o.cornerError = std::max(o.cornerError, worst);
  }
  for (const int s : seen) o.read += s > 0 ? 1 : 0;
  // Sorting makes the line independent of the order in which the recognizer reports symbols, so
  // two builds can be compared as plain strings.
  std::sort(entries.begin(), entries.end());
  o.line = image.file + "\t" + std::to_string(image.formats) + "\t";
  for (size_t i = 0; i < entries.size(); ++i) o.line += (i ? ";" : "") + entries[i];
  return o;
}

// One row of the report.
struct Row {
  std::string symbology, family, parameter;
  int level = 0;
  // `symbols` and `read` count symbols, whereas the yardstick counts below are in images. The two
  // groups must not be compared with each other.
  int images = 0, symbols = 0, read = 0, falses = 0, repeats = 0;
  int yardImages = 0, yardRead = 0, oursOnYard = 0;
  int multiple = 0, leftFirst = 0;
  float cornerError = -1;
  double ms = 0;
};

// A family whose first level is mild enough that every symbol must read.
bool Graded(const std::string& family) {
  // "clean" also passes as graded, so callers that need to treat it separately test for it
  // themselves.
  return family != "invert" && family != "mirror" && family != "offcentre" &&
         family != "multiple" && family != "noquiet";
}

// Symbologies that report the four corners of the symbol.
bool HasCorners(const std::string& symbology) {
  return symbology == "qr" || symbology == "datamatrix" || symbology == "aztec";
}

std::string Percent(int n, int of) {
  if (of == 0) return "-";
  char s[16];
  // Rounds to a whole percent, so 299 of 300 prints as 100%. The 95 % threshold is therefore
  // tested on the counts and not on this text.
  std::snprintf(s, sizeof s, "%.0f%%", 100.0 * n / of);
  return s;
}

// A shortfall of the reader that the suite knows of: "<symbology> <family>
// <level> <rule>" (rule: mildest or yardstick). It is reported, not failed.
// A known set of "*" holds every shortfall (the full corpus only reports them).
bool Known(const std::set<std::string>& known, const std::string& symbology,
           const std::string& family, int level, const char* rule, int* knownCount) {
  // The entry must match the composed string exactly, for example "qr blur 1 mildest". Besides the
  // two rules named above, RunFull also passes "corners".
  if (!known.count("*") &&
      !known.count(symbology + " " + family + " " + std::to_string(level) + " " + rule)) {
    return false;
  }
  // A match is printed and counted here, so callers must evaluate this last in their conditions,
  // once the shortfall is established.
  ++*knownCount;
  std::printf("known shortfall: %s %s level %d (%s)\n", symbology.c_str(), family.c_str(), level,
              rule);
  return true;
}

// Reads every image and gathers the outcomes into rows, then prints the rows and judges them
// against the yardstick. The return value adds up failures of single images and of whole rows, and
// one image can add several.
int RunFull(const std::vector<Image>& images, std::ofstream& results, const std::string& dir,
            const std::set<std::string>& known) {
  int knownCount = 0;
  std::map<std::string, Row> rows;
  std::vector<std::string> order;
  int failures = 0;
  for (const Image& image : images) {
    const Outcome o = Read(image);
    results << o.line << "\n";
    const std::string key = image.symbology + "/" + image.family + "/" +
                            std::to_string(image.level) + "/" + std::to_string(image.formats);
    // `order` keeps the rows in manifest order, since the map sorts by key. The test must precede
    // rows[key], which inserts the row.
    if (!rows.count(key)) order.push_back(key);
    Row& row = rows[key];
    row.symbology = image.symbology;
    row.family = image.family;
    row.level = image.level;
    if (row.parameter.find(image.parameter) == std::string::npos) {
      row.parameter += (row.parameter.empty() ? "" : " ") + image.parameter;
    }
    ++row.images;
    row.symbols += static_cast<int>(image.expected.size());
    row.read += o.read;
    row.falses += o.falses;
    row.repeats += o.repeats;
    row.ms += o.ms;
    if (image.expected.size() > 1) {
      ++row.multiple;
      row.leftFirst += o.leftFirst ? 1 : 0;
    }
    if (image.yardstick != "-") {
      ++row.yardImages;
      row.yardRead += image.yardstick == "ok" ? 1 : 0;
      // Counts an image only when all its expected symbols were read, and only among images that
      // have a yardstick result, so both totals cover the same images.
      row.oursOnYard += o.read == static_cast<int>(image.expected.size()) ? 1 : 0;
    }
    row.cornerError = std::max(row.cornerError, o.cornerError);
    if (o.falses > 0 || o.repeats > 0) {
      std::cerr << image.file << ": " << o.falses << " false, " << o.repeats << " repeated\n";
      ++failures;
    }
    // Families that aren't graded are only reported when a symbol goes unread, though false and
    // repeated results in them still fail.
    const bool mildest = image.family == "clean" || (Graded(image.family) && image.level == 1);
    if (mildest && o.read < static_cast<int>(image.expected.size()) &&
        !Known(known, image.symbology, image.family, image.level, "mildest", &knownCount)) {
      std::cerr << image.file << ": a " << image.family << " level " << image.level << " "
                << image.symbology << " symbol was not read\n";
      ++failures;
    }
    // The hardest levels report their corner error only.
    if (HasCorners(image.symbology) && image.level < 3 && o.cornerError > 1.5f &&
        !Known(known, image.symbology, image.family, image.level, "corners", &knownCount)) {
      std::cerr << image.file << ": corners " << o.cornerError << " modules off\n";
      ++failures;
    }
  }

  std::ostringstream csv, md;
  csv << "symbology,family,level,parameter,images,symbols,read,rate,false,repeated,"
         "yardstick images,yardstick read,ours on those,corner error (modules),left first,"
         "ms per image\n";
  md << "| symbology | family | level | parameter | read | rate | false | repeated | yardstick | "
        "corners (modules) | ms |\n|---|---|---|---|---|---|---|---|---|---|---|\n";
  std::printf("%-10s %-11s %-2s %-12s %-8s %-5s %-5s %-4s %-9s %-7s %s\n", "symbology", "family",
              "lv", "parameter", "read", "rate", "false", "rep", "yardstick", "corners", "ms");
  for (const std::string& key : order) {
    const Row& r = rows[key];
    // The key ends with the formats value, which is what the suffix test looks at. The label is
    // for display only; Known gets the plain family name.
    const std::string family = r.family + (key.ends_with("/32768") && r.symbology == "none"
                                               ? " (token bit)" : "");
    char corner[16] = "-";
    if (r.cornerError >= 0) std::snprintf(corner, sizeof corner, "%.2f", r.cornerError);
    const std::string yard =
        r.yardImages ? std::to_string(r.yardRead) + "/" + std::to_string(r.yardImages) : "-";
    const double ms = r.images ? r.ms / r.images : 0;
    const std::string read = std::to_string(r.read) + "/" + std::to_string(r.symbols);
    std::printf("%-10s %-11s %-2d %-12s %-8s %-5s %-5d %-4d %-9s %-7s %.1f\n",
                r.symbology.c_str(), family.c_str(), r.level, r.parameter.c_str(), read.c_str(),
                Percent(r.read, r.symbols).c_str(), r.falses, r.repeats, yard.c_str(), corner, ms);
    csv << r.symbology << "," << family << "," << r.level << "," << r.parameter << "," << r.images
        << "," << r.symbols << "," << r.read << "," << Percent(r.read, r.symbols) << ","
        << r.falses << "," << r.repeats << "," << r.yardImages << "," << r.yardRead << ","
        << r.oursOnYard << "," << corner << ","
        << (r.multiple ? std::to_string(r.leftFirst) + "/" + std::to_string(r.multiple) : "-")
        << "," << ms << "\n";
    md << "| " << r.symbology << " | " << family << " | " << r.level << " | " << r.parameter
       << " | " << read << " | " << Percent(r.read, r.symbols) << " | " << r.falses << " | "
       << r.repeats << " | " << yard << " | " << corner << " | " << static_cast<int>(ms + 0.5)
       << " |\n";
    // Judged per row rather than per image: the reader may miss an image the yardstick reads as
    // long as it reads another in its place. If it reads 6 images where the yardstick reads 7,
    // that is one failure.
    if (r.oursOnYard < r.yardRead &&
        !Known(known, r.symbology, r.family, r.level, "yardstick", &knownCount)) {
      std::cerr << r.symbology << " " << r.family << " level " << r.level << ": read "
                << r.oursOnYard << " of the images, the yardstick " << r.yardRead << "\n";
      ++failures;
    }
  }

  // Thresholds: per symbology and graded family, the hardest level whose rate
  // stays at or above 95 %.
  std::ostringstream thresholds;
  thresholds << "\nThresholds (the hardest level read at 95 % or more):\n";
  std::map<std::string, std::string> best;
  std::vector<std::string> bestOrder;
  std::set<std::string> broken;
  // Relies on the manifest listing the levels of a family from mild to hard. The first level that
  // falls short closes the family, so passing levels 1, 2 and 4 but not 3 gives level 2.
  for (const std::string& key : order) {
    const Row& r = rows[key];
    if (r.symbology == "none" || !Graded(r.family) || r.family == "clean") continue;
    const std::string k = r.symbology + " " + r.family;
    if (!best.count(k)) {
      bestOrder.push_back(k);
      best[k] = "below level 1";
    }
    if (broken.count(k)) continue;
    // Whole-number arithmetic keeps the limit exact: 19 of 20 gives 1900 against 1900 and passes,
    // 18 of 20 gives 1800 and doesn't. A row without symbols counts as falling short.
    if (r.symbols > 0 && 100 * r.read >= 95 * r.symbols) {
      best[k] = "level " + std::to_string(r.level) + " (" + r.parameter + ")";
    } else {
      broken.insert(k);
    }
  }
  for (const std::string& k : bestOrder) thresholds << "  " << k << ": " << best[k] << "\n";
  std::cout << thresholds.str();
  std::printf("%d known shortfalls reported\n", knownCount);
  if (!dir.empty()) {
    // The directory must already exist, because opening a file stream doesn't create it.
    std::ofstream(dir + "/decode_rate.csv") << csv.str();
    // The threshold text begins with a line break, which ends the line of the opening fence.
    std::ofstream(dir + "/decode_rate.md") << "# Decode rate\n\n" << md.str() << "\n```"
                                           << thresholds.str() << "```\n";
  }
  return failures;
}

// Compares each image's sorted results with those the full build wrote for the same file and
// formats. `against` is a results file from an earlier run of the first form.
int RunQrOnly(const std::vector<Image>& images, std::ofstream& results,
              const std::string& against) {
  std::map<std::string, std::string> full;
  std::ifstream in(against);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() == 3) full[f[0] + "\t" + f[1]] = f[2];
  }
  int failures = 0, same = 0;
  for (const Image& image : images) {
    const Outcome o = Read(image);
    results << o.line << "\n";
    const std::vector<std::string> f = Split(o.line, '\t');
    const std::string got = f.size() == 3 ? f[2] : "";
    // A QR image whose key isn't in the full results gets an empty string from the map, and so is
    // expected to give nothing.
    const std::string want = image.symbology == "qr" ? full[image.file + "\t" +
                                                            std::to_string(image.formats)]
                                                     : "";
    if (got != want) {
      std::cerr << image.file << ": the QR-only build gave [" << got << "], expected [" << want
                << "]\n";
      ++failures;
    } else {
      ++same;
    }
  }
  std::printf("QR-only build: %d of %zu images as expected\n", same, images.size());
  return failures;
}

}  // namespace

// Exits with 0 when all went as expected, 1 on failures, and 2 on a bad command line or manifest.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: codescan_decode_rate <manifest> <results out> [--report <dir>] "
                 "[--shortfalls <file>] [--rates report] [--against <full results>]\n";
    return 2;
  }
  std::string report, shortfalls, against;
  bool reportOnly = false;
  // Options come in pairs of flag and value, hence the step of two.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--report") {
      report = argv[i + 1];
    } else if (flag == "--shortfalls") {
      shortfalls = argv[i + 1];
    } else if (flag == "--rates" && std::string(argv[i + 1]) == "report") {
      reportOnly = true;
    } else if (flag == "--against") {
      against = argv[i + 1];
    } else {
      std::cerr << "unknown option " << flag << "\n";
      return 2;
    }
  }
  std::vector<Image> images;
  std::ifstream manifest(argv[1]);
  std::string line;
  while (std::getline(manifest, line)) {
    Image image;
    if (!ParseLine(line, &image)) {
      std::cerr << "bad manifest line: " << line << "\n";
      return 2;
    }
    images.push_back(std::move(image));
  }
  std::set<std::string> known;
  // The "*" entry makes Known accept every shortfall, but false and repeated results still fail
  // because they don't go through Known.
  if (reportOnly) known.insert("*");
  std::ifstream knownFile(shortfalls);
  while (std::getline(knownFile, line)) {
    if (!line.empty() && line[0] != '#') known.insert(line);
  }
  // Opening truncates the file, so it waits until the manifest has parsed; a bad manifest leaves
  // earlier results untouched. The --against file must be a different one, as it is read only
  // after this.
  std::ofstream results(argv[2]);
  const int failures = against.empty() ? RunFull(images, results, report, known)
                                       : RunQrOnly(images, results, against);
  if (failures > 0) std::cerr << failures << " failures\n";
  return failures == 0 ? 0 : 1;
}
