/*
 * Asks the web search back end for images related to one item and maps its protobuf answer to the
 * items used by the user interface. fetchRelatedImages drives the whole path: it builds the URL
 * from the settings, sends the request, parses the body and hands the result to the converters.
 * The converters are plain functions without shared state, so they also work on a response
 * obtained in another way. The one shared state is the settings object, read again for each URL,
 * so a replaced host applies from the next request on.
 */
#include "dockui/features/cards/image_search/related_images.h"

#include <exception>
#include <utility>

#include "dockui/framework/logging.h"
#include "dockui/protocol/from_buffer.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/uri.h"

namespace dockui::features::cards::image_search {

namespace {

namespace ui = ::orrindale::api::client_op::ui;
namespace hs = ::orrindale::ferrane::services::http;
namespace plugins = ::zorvet::plugins::images;
namespace common = ::zorvet::common::images;

const toolkit::Logger& FetcherLog() { return toolkit::Logger::Get("related_images_fetcher"); }
const toolkit::Logger& ConverterLog() { return toolkit::Logger::Get("related_images_converter"); }

// Created at the first call and deliberately not deleted, so it stays valid during static
// destruction at exit. The properties are read at that moment; a property changed later has no
// effect until set() is called.
ImageSearchSettings& Settings() {
  static auto* settings = new ImageSearchSettings(ImageSearchSettings::fromProperties());
  return *settings;
}

ui::ImageAnnotations::Search* Search(ui::ImageAnnotations& annotations) { return annotations.mutable_search(); }

}  // namespace

ImageSearchSettings ImageSearchSettings::fromProperties() {
  ImageSearchSettings settings;
  // The member's initializer doubles as the default, so the built-in host is written in one place.
  settings.relatedImagesHost = platform::properties::Get(kRelatedImagesHostProperty, settings.relatedImagesHost);
  return settings;
}

const ImageSearchSettings& ImageSearchSettings::current() { return Settings(); }

// Assigns into the existing object, so a reference obtained earlier from current() sees the new
// host too.
void ImageSearchSettings::set(ImageSearchSettings settings) { Settings() = std::move(settings); }

// Commas separate the parts of the async parameter, which is why the ids are encoded one by one
// and the separators are not: an id "a,b&c" becomes "a%2Cb%26c" and remains a single value.
std::string relatedImagesUrl(const ui::ImageItem& item) {
  return "https://" + ImageSearchSettings::current().relatedImagesHost + "/async/imgrel?async=imgdet:" +
         toolkit::Uri::EncodeComponent(item.imageid().encrypteddocid()) +
         ",docid:" + toolkit::Uri::EncodeComponent(item.attribution().sourcedocid()) + ",_fmt:pb&kind=img";
}

// The client and the item are taken by value because the coroutine outlives the call: the item is
// read again after the wait, when a failure is logged.
toolkit::Future<std::vector<ui::ImageItem>> fetchRelatedImages(hs::HttpServiceClient client, ui::ImageItem item) {
  const std::string url = relatedImagesUrl(item);
  std::optional<plugins::related::RelatedImagesResponse> parsed;
  std::optional<toolkit::AsyncError> failure;
  try {
    ferrane::Ref<hs::HttpRequest> request;
    request.mutate()->set_method(hs::GET);
    request.mutate()->set_url(url);
    hs::HttpHeader* agent = request.mutate()->add_headers();
    agent->set_name("User-Agent");
    agent->set_value(kRelatedImagesUserAgent);
    toolkit::Future<ferrane::Ref<hs::HttpResponse>> sent = client.send(std::move(request));
    ferrane::Ref<hs::HttpResponse> response = co_await sent;
    // Checked before parsing, since the body of another status need not be a
    // RelatedImagesResponse.
    if (response->statuscode() != 200) {
      FetcherLog().warning("HTTP request to " + ferrane::redact(url) + " resulted in status code " +
                           std::to_string(response->statuscode()));
      co_return std::vector<ui::ImageItem>();
    }
    const std::string& body = response->body();
    // The message is stored outside the try block because the response and its body go out of
    // scope at the end of it, before the conversion runs.
    parsed = timedRun(FetcherLog(), "RelatedImagesResponse.fromBuffer",
                      [&body] { return protocol::fromBuffer<plugins::related::RelatedImagesResponse>(body); });
  } catch (...) {
    // Building the URL stands outside the try block; a failure in building the request, sending it
    // or parsing the answer ends up here and shares the log line below.
    failure = toolkit::AsyncError::Current();
  }
  if (failure) {
    FetcherLog().log(toolkit::Level::kWarning,
                     "failed to fetch related images for: " + item.imageid().ShortDebugString(),
                     ferrane::redact(failure->text()), failure->stackTrace);
    co_return std::vector<ui::ImageItem>();
  }
  // The conversion runs as a task of its own, after the turn of the answer.
  toolkit::Future<void> nextTurn = toolkit::Delayed(toolkit::Duration(0));
  co_await nextTurn;
  // parsed holds a value here: the other ways through the try block have either returned or set
  // failure.
  co_return convertRelatedImagesToItems(*parsed, kMaxRelatedImages);
}

std::vector<ui::ImageItem> convertRelatedImagesToItems(const plugins::related::RelatedImagesResponse& response,
                                                       std::optional<int> limit) {
  const auto& images = response.imagegroup().image();
  int count = images.size();
  // The limit can lower the count but not raise it: with a limit of 10, 25 images give 10 and 4
  // images give 4. A negative limit counts as 0, which also keeps reserve() from receiving a
  // negative number.
  if (limit && *limit < count) count = *limit < 0 ? 0 : *limit;
  std::vector<ui::ImageItem> items;
  items.reserve(count);
  for (int i = 0; i < count; ++i) items.push_back(_convertImageMetadata(images.Get(i)));
  return items;
}

// An image without the ResultInfo extension is still converted. GetExtension then yields the
// default message, so the attribution fields are empty while the id, sizes and image URL still
// come from the metadata itself.
ui::ImageItem _convertImageMetadata(const common::ImageMetadata& m) {
  if (!m.HasExtension(common::ResultInfo::result)) {
    ConverterLog().warning("We always should have ResultInfo extension in RelatedImagesResponse");
  }
  const common::ResultInfo& r = m.GetExtension(common::ResultInfo::result);
  ui::ImageItem item;
  ui::ImageItem::Attribution* attribution = item.mutable_attribution();
  attribution->set_sourcedocid(r.referrerdocid());
  // Falls back to the referring page when the result names no source URL for the image.
  attribution->set_sourceurl(r.imagesourceurl().empty() ? r.referrerurl() : r.imagesourceurl());
  attribution->set_sourcetitle(r.pagetitle());
  attribution->set_sourcename(r.sitetitle());
  attribution->set_sourceimagesummary(r.summary());
  item.mutable_image()->set_width(m.originalimage().width());
  item.mutable_image()->set_height(m.originalimage().height());
  item.mutable_image()->set_sourceurl(m.originalimage().url());
  item.mutable_imageid()->set_encrypteddocid(m.uniqueid());
  // Without this check mutable_thumbnail() would mark a thumbnail as present, with zero sizes and
  // an empty URL.
  if (m.has_thumbnail()) {
    item.mutable_thumbnail()->set_width(m.thumbnail().width());
    item.mutable_thumbnail()->set_height(m.thumbnail().height());
    item.mutable_thumbnail()->set_sourceurl(m.thumbnail().url());
  }
  if (m.HasExtension(plugins::RichMetadata::richMetadata)) {
    *item.mutable_annotations() = _convertRichMetadata(m.GetExtension(plugins::RichMetadata::richMetadata));
  }
  return item;
}

// Each has_ check carries presence over: a rating that was not sent stays unset instead of
// becoming a present 0, so readers can tell the two apart. The three kinds are independent, and
// one image may carry several of them.
ui::ImageAnnotations _convertRichMetadata(const plugins::RichMetadata& x) {
  ui::ImageAnnotations annotations;
  // Returns before mutable_search() is called, because that call alone would make the annotations
  // report a search part with nothing in it.
  if (!x.has_recipe() && !x.has_product() && !x.has_video()) return annotations;
  ui::ImageAnnotations::Search* search = Search(annotations);
  if (x.has_recipe()) {
    const plugins::Recipe& from = x.recipe();
    auto* to = search->mutable_recipe();
    if (from.has_starsrating()) to->set_starsrating(from.starsrating());
    if (from.has_name()) to->set_name(from.name());
    if (from.has_description()) to->set_description(from.description());
    if (from.has_time()) to->set_time(from.time());
    if (from.has_yield()) to->set_yield(from.yield());
    // Recipes and products name their counts differently in the answer; both end up in
    // reviewcount.
    if (from.has_voteorreviewcount()) to->set_reviewcount(from.voteorreviewcount());
    for (const std::string& ingredient : from.ingredient()) to->add_ingredient(ingredient);
  }
  if (x.has_product()) {
    const plugins::Product& from = x.product();
    auto* to = search->mutable_product();
    if (from.has_starsrating()) to->set_starsrating(from.starsrating());
    if (from.has_name()) to->set_name(from.name());
    if (from.has_brand()) to->set_brand(from.brand());
    if (from.has_description()) to->set_description(from.description());
    if (from.has_availability()) to->set_availability(from.availability());
    if (from.has_pricevalue()) to->set_pricevalue(from.pricevalue());
    if (from.has_pricecurrency()) to->set_pricecurrency(from.pricecurrency());
    if (from.has_ratingcount()) to->set_reviewcount(from.ratingcount());
  }
  if (x.has_video()) {
    const plugins::Video& from = x.video();
    auto* to = search->mutable_video();
    if (from.has_name()) to->set_name(from.name());
    if (from.has_description()) to->set_description(from.description());
    if (from.has_duration()) to->set_duration(from.duration());
    if (from.has_viewcount()) to->set_viewcount(from.viewcount());
    if (from.has_uploaddate()) to->set_uploaddate(from.uploaddate());
    if (from.has_author()) to->set_author(from.author());
    if (from.has_likescount()) to->set_likescount(from.likescount());
    if (from.has_commentcount()) to->set_commentcount(from.commentcount());
    if (from.has_isanimatedimage()) to->set_isanimatedimage(from.isanimatedimage());
  }
  return annotations;
}

}  // namespace dockui::features::cards::image_search
