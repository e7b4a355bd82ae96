/*
 * Turns a list of image items into a single HTTPS GET and the binary answer into photo records.
 * fetchGeoMetadata() copies the settings, builds and encodes the request, and gives the URI to
 * Fetch(), which checks the status and passes the body stream on to ReadBody(). A refused status,
 * an over-long body or a parse failure comes back as an empty optional, a transport failure as a
 * toolkit::Error; both end as the default response, while programming errors are rethrown. The
 * settings are one object shared by the process, so they must be set before the call that is to
 * use them.
 */
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_service.h"

#include <optional>

#include "absl/strings/escaping.h"
#include "dockui/images/image_keys.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/uri.h"

namespace dockui::presenter {

namespace {

using ferrane::Ref;
using Response = geo_attributions::FetchGeoMetadataResponse;

const toolkit::Logger& Log() { return toolkit::Logger::Get("geo_metadata_fetcher"); }

// Made at first use and never destroyed, so a reference to it stays valid even while other statics
// are torn down at exit.
GeoMetadataSettings& Settings() {
  static auto* settings = new GeoMetadataSettings();
  return *settings;
}

// The whole body, or none once it grows past `cap` or the stream fails.
toolkit::Future<std::optional<std::string>> ReadBody(toolkit::Stream<toolkit::ByteChunk> body, int64_t cap) {
  // The reading holds its subscription, whose callbacks hold the reading: every
  // way the reading ends lets go of the subscription, or the two would keep
  // each other alive for good.
  struct Reading {
    std::string bytes;
    toolkit::Completer<std::optional<std::string>> done;
    std::optional<toolkit::StreamSubscription<toolkit::ByteChunk>> subscription;
    void finish(std::optional<std::string> body) {
      // The cap branch below may have answered already, and a completer is completed only once.
      if (!done.isCompleted()) done.complete(std::move(body));
      subscription.reset();
    }
  };
  auto reading = std::make_shared<Reading>();
  reading->subscription = body.listen(
      [reading, cap](const toolkit::ByteChunk& chunk) {
        // Chunks can still arrive after the cap was passed, for instance while listen() is
        // delivering and there is no subscription yet to cancel; they are dropped.
        if (reading->done.isCompleted()) return;
        // Tested before the append, so the buffer never grows past the cap. With a cap of 4096, a
        // body of exactly 4096 bytes is accepted and one more byte gives none.
        if (int64_t(reading->bytes.size() + chunk.size()) > cap) {
          reading->done.complete(std::nullopt);
          // The subscription is still empty when this chunk came from inside listen(), because the
          // assignment happens only after listen() returns.
          if (reading->subscription) reading->subscription->cancel();
          reading->subscription.reset();
          return;
        }
        reading->bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      },
      [reading](const toolkit::AsyncError&) { reading->finish(std::nullopt); },
      [reading] { reading->finish(std::move(reading->bytes)); },
      /*cancelOnError=*/true);
  // A stream that ended while listen() delivered synchronously has finished
  // already; the subscription is not kept then either.
  if (reading->done.isCompleted()) reading->subscription.reset();
  return reading->done.future();
}

// Parameters are taken by value because the coroutine frame must own them across its suspensions.
// Transport errors are not caught here but pass to the awaiting caller, which also closes the
// client.
toolkit::Future<std::optional<geo_photo_service::MetadataResponse>> Fetch(std::shared_ptr<toolkit::HttpClient> client,
                                                                         toolkit::Uri uri, int64_t cap) {
  toolkit::HttpClientRequest open = co_await client->openUrl("GET", uri);
  toolkit::HttpClientResponse response = co_await open.close();
  if (response.statusCode < 200 || response.statusCode > 299) {
    Log().warning("Photo metadata answered " + std::to_string(response.statusCode));
    // The body of a refused answer is of no use; subscribing and cancelling at once gives the
    // stream up without collecting it.
    response.body.listen([](const toolkit::ByteChunk&) {}).cancel();
    co_return std::nullopt;
  }
  std::optional<std::string> body = co_await ReadBody(response.body, cap);
  if (!body) co_return std::nullopt;
  geo_photo_service::MetadataResponse parsed;
  if (!parsed.ParseFromString(*body)) co_return std::nullopt;
  co_return parsed;
}

}  // namespace

const GeoMetadataSettings& GeoMetadataSettings::current() { return Settings(); }
// Replaces every field at once, in place: a reference obtained earlier from current() shows the
// new values.
void GeoMetadataSettings::set(GeoMetadataSettings settings) { Settings() = std::move(settings); }

geo_photo_service::MetadataRequest buildMetadataRequest(const geo_attributions::FetchGeoMetadataRequest& request) {
  geo_photo_service::MetadataRequest out;
  out.mutable_context()->set_productid("orrindale.brellick");
  // Has to stay in step with Fetch(), which parses the body with ParseFromString().
  out.mutable_context()->set_httpresponseformat(geo_photo_service::RequestContext::BINARY);
  for (const auto& item : request.itemitems()) {
    *out.add_query()->mutable_imagekey() = images::ToPhotoServiceKey(item.imageid().imagekey());
  }
  out.mutable_responsespecification()->add_component(geo_photo_service::MetadataResponseSpecification::ATTRIBUTION);
  out.mutable_responsespecification()->add_component(geo_photo_service::MetadataResponseSpecification::DESCRIPTION);
  return out;
}

// WebSafeBase64Escape() leaves the padding out, so it is added back up to a multiple of four: 4
// bytes give 6 characters, and two '=' make 8.
std::string encodeMetadataRequest(const geo_photo_service::MetadataRequest& request) {
  std::string text = absl::WebSafeBase64Escape(request.SerializeAsString());
  while (text.size() % 4 != 0) text.push_back('=');
  return text;
}

toolkit::Future<Ref<Response>> fetchGeoMetadata(Ref<geo_attributions::FetchGeoMetadataRequest> request) {
  if (request->itemitems().empty()) co_return Ref<Response>::DefaultInstance();
  // A copy, since set() overwrites the shared object in place; the call keeps the values it
  // started with.
  const GeoMetadataSettings settings = GeoMetadataSettings::current();
  // One client per call, closed on every path.
  auto client = std::make_shared<toolkit::HttpClient>(
      toolkit::HttpClientSettings{.connectTimeout = settings.connectTimeout,
                                  .idleTimeout = settings.totalTimeout,
                                  .totalTimeout = settings.totalTimeout,
                                  .maxResponseBytes = settings.maxBodyBytes,
                                  .extraTrustedCaFile = settings.extraTrustedCaFile});
  std::optional<geo_photo_service::MetadataResponse> answer;
  bool failed = false;
  try {
    // EncodeComponent() matters for the '=' padding, the only characters of URL-safe Base64 that a
    // query value would need escaped.
    const toolkit::Uri uri = toolkit::Uri::Parse(
        "https://" + settings.host + kPhotoMetadataPath +
        "?bpb=" + toolkit::Uri::EncodeComponent(encodeMetadataRequest(buildMetadataRequest(*request))));
    answer = co_await Fetch(client, uri, settings.maxBodyBytes);
  } catch (const toolkit::Error& error) {
    if (error.isProgrammingError()) {
      client->close(true);
      throw;
    }
    // Only the type of the error is logged, not its text or the URI.
    Log().warning("Photo metadata failed: " + error.typeName());
    failed = true;
  }
  client->close(true);
  if (failed || !answer) co_return Ref<Response>::DefaultInstance();
  Response response;
  // Records keep the endpoint's order and are not paired with the items; whoever uses them has to
  // match by image key.
  for (const auto& photo : answer->photo()) *response.add_photometadata() = photo;
  co_return Ref<Response>(std::move(response));
}

// The qualified name is needed: inside the class, plain fetchGeoMetadata would find this
// two-parameter member and hide the free function.
toolkit::Future<Ref<Response>> GeoMetadataServiceImpl::fetchGeoMetadata(
    ferrane::CalleeContext&, Ref<geo_attributions::FetchGeoMetadataRequest> request) {
  return dockui::presenter::fetchGeoMetadata(std::move(request));
}

}  // namespace dockui::presenter
