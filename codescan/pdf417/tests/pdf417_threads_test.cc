// Recognitions on several threads at once, from the process's first PDF417
// read: the shared tables (symbol table, k-d tree, the field of 929 elements)
// are built once while every thread waits for them. Its own executable, so
// that no earlier test has built them; meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codescan/driver/linnwader.h"
#include "codescan/testing/test_images.h"
#include "testing/systest/temp_dir.h"

namespace linnwader {
namespace {

TEST(Pdf417Threads, ConcurrentRecognitionsShareTheTables) {
  systest::TempDir dir("codescan_pdf417");
  std::vector<testing::GrayImage> images;
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) {
    texts.push_back("Thread " + std::to_string(i) + " reads its own symbol, " +
                    std::string(static_cast<size_t>(10 * i), 'x'));
    const std::string file = dir.file("t" + std::to_string(i) + ".png");
    testing::ZintPng("-b PDF417 --scale=2 --cols=" + std::to_string(2 + i) + " -d " +
                         testing::Quote(texts.back()),
                     file);
    images.push_back(testing::LoadGray(file, "-bordercolor white -border 12"));
  }
  std::vector<std::vector<Barcode>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      RecognitionOptions options;
      options.barcodeFormats = kFormatPdf417;
      Linnwader::Recognize(images[t % 4].luminance(), options, &results[t]);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    ASSERT_EQ(results[t].size(), 1u) << "thread " << t;
    EXPECT_EQ(results[t][0].rawValue, texts[t % 4]) << "thread " << t;
  }
}

}  // namespace
}  // namespace linnwader
