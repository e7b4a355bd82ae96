// A 25-image related-images answer parsed and converted to carousel items,
// against a plain parse of the same bytes. The ratio shows what the
// conversion of at most ten images adds to the parse.
#include <benchmark/benchmark.h>

#include <string>

#include "dockui/features/cards/image_search/related_images.h"

namespace dockui::features::cards::image_search {
namespace {

using RelatedImagesResponse = ::zorvet::plugins::images::related::RelatedImagesResponse;

// The bytes are built on the first call and kept for the life of the process, so both benchmarks
// read the same input and later calls cost no more than returning a reference.
const std::string& Answer() {
  static const std::string* bytes = [] {
    RelatedImagesResponse response;
    for (int i = 0; i < 25; ++i) {
      const std::string id = std::to_string(i);
      auto* image = response.mutable_imagegroup()->add_image();
      image->set_uniqueid("unique-" + id);
      image->mutable_originalimage()->set_url("https://img.test/original/" + id + ".jpg");
      image->mutable_originalimage()->set_width(1600);
      image->mutable_originalimage()->set_height(1200);
      image->mutable_thumbnail()->set_url("https://img.test/thumb/" + id + ".jpg");
      image->mutable_thumbnail()->set_width(160);
      image->mutable_thumbnail()->set_height(120);
      // Page details and product data sit in extensions of the image, so the input exercises
      // extension parsing as well as plain fields.
      auto* result = image->MutableExtension(::zorvet::common::images::ResultInfo::result);
      result->set_referrerdocid("ref-" + id);
      result->set_referrerurl("https://page.test/" + id);
      result->set_pagetitle("A page about image " + id);
      result->set_summary("What the page says about image " + id);
      result->set_sitetitle("page.test");
      auto* product =
          image->MutableExtension(::zorvet::plugins::images::RichMetadata::richMetadata)->mutable_product();
      product->set_name("Product " + id);
      product->set_pricevalue(12.5f);
      product->set_pricecurrency("USD");
    }
    return new std::string(response.SerializeAsString());
  }();
  return *bytes;
}

// A fresh response per iteration keeps the parse identical to the baseline's, so the difference
// between the two is the conversion. DoNotOptimize stops the compiler from dropping the unused
// items.
void BM_ParseAndConvert(benchmark::State& state) {
  for (auto _ : state) {
    RelatedImagesResponse response;
    response.ParseFromString(Answer());
    benchmark::DoNotOptimize(convertRelatedImagesToItems(response, kMaxRelatedImages));
  }
}

// Must keep the same parse as the benchmark above; a change to one alone would make the ratio
// meaningless.
void BM_ParseAndConvert_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    RelatedImagesResponse response;
    benchmark::DoNotOptimize(response.ParseFromString(Answer()));
  }
}

BENCHMARK(BM_ParseAndConvert);
BENCHMARK(BM_ParseAndConvert_Baseline);

}  // namespace
}  // namespace dockui::features::cards::image_search
