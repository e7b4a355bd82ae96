// dockui/features/cards/image_search/related_images.h
//
// The related images of a shown web image, asked of the web search back end
// over the app's HTTP service and turned into the items the carousels show.
// - ImageSearchSettings: the back end's host (a setting; always reached over
//   HTTPS).
// - relatedImagesUrl(item): "https://<host>/async/imgrel?async=imgdet:<D>,
//   docid:<S>,_fmt:pb&kind=img", D the item's encryptedDocid and S its
//   attribution's sourceDocid, each percent-encoded as a query component
//   (every byte but letters, digits and "-", "_", ".", "~"), so an id cannot
//   add or cut query parameters.
// - fetchRelatedImages(client, item): GET with the fixed User-Agent; a 200
//   answer is parsed as a RelatedImagesResponse (timed, logged) and converted
//   in a later task, at most kMaxRelatedImages items in the answer's order.
//   Other statuses, send and parse failures log a warning and give the empty
//   list; they never fail the caller.
// - convertRelatedImagesToItems(response, limit): the first `limit` images (all
//   without a limit), each through _convertImageMetadata.
// - _convertImageMetadata / _convertRichMetadata: one answer image as an
//   ImageItem (attribution, sizes, id, thumbnail, annotations); only the set
//   fields of the rich metadata are copied.
// - timedRun(logger, name, work): runs work inside a synchronous trace section,
//   logs "<name> took <h:mm:ss.micros>" at info and returns its result; a
//   failure passes on without a log line.
//
//   auto items = co_await fetchRelatedImages(httpClient, page.primaryimage().data());
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/presenter/utils/utils.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/services/http/http.ferrane.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"
#include "zorvet/common/images.pb.h"
#include "zorvet/plugins/images.pb.h"
#include "zorvet/plugins/images/related.pb.h"

namespace dockui::features::cards::image_search {

inline constexpr int kMaxRelatedImages = 10;
inline constexpr char kRelatedImagesUserAgent[] =
    "VeltraBramwick/1.0.1 (Linux; Corvane/5.0) VRTK/7 AppleWebKit/534.30 (KHTML, like Gecko)";

// The setting that names the back end's host in place of the built-in one.
inline constexpr char kRelatedImagesHostProperty[] = "dockui.image_search.related_images_host";

struct ImageSearchSettings {
  // The web search back end's host (with a port when not 443).
  std::string relatedImagesHost = "www.orrindale.com";

  // The built-in settings with the host of kRelatedImagesHostProperty when
  // that is set.
  static ImageSearchSettings fromProperties();
  // The settings in force: fromProperties() at first use, until replaced.
  static const ImageSearchSettings& current();
  static void set(ImageSearchSettings settings);
};

std::string relatedImagesUrl(const ::orrindale::api::client_op::ui::ImageItem& item);

toolkit::Future<std::vector<::orrindale::api::client_op::ui::ImageItem>> fetchRelatedImages(
    ::orrindale::ferrane::services::http::HttpServiceClient client, ::orrindale::api::client_op::ui::ImageItem item);

std::vector<::orrindale::api::client_op::ui::ImageItem> convertRelatedImagesToItems(
    const ::zorvet::plugins::images::related::RelatedImagesResponse& response,
    std::optional<int> limit = std::nullopt);

::orrindale::api::client_op::ui::ImageItem _convertImageMetadata(const ::zorvet::common::images::ImageMetadata& m);

::orrindale::api::client_op::ui::ImageAnnotations _convertRichMetadata(const ::zorvet::plugins::images::RichMetadata& x);

template <class F>
auto timedRun(const toolkit::Logger& logger, const std::string& name, F&& work) {
  toolkit::Stopwatch watch;
  watch.start();
  toolkit::TimelineSection section(name);
  // A failure leaves through here: the stopwatch is dropped unlogged.
  auto result = std::forward<F>(work)();
  watch.stop();
  logger.info(name + " took " + presenter::durationText(watch.elapsed()));
  return result;
}

}  // namespace dockui::features::cards::image_search
