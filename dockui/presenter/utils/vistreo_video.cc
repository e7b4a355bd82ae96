/*
 * Finds the video id in a link and builds the client input that launches a video by its id.
 * Extraction peels off search redirects in a loop, then hands the first link on another host to a
 * chain of host, scheme and path checks. Launching wraps the id from the inside out: log info and
 * JSON deep link, function call, intent, client input. Both read the same process-wide settings,
 * which have to be set before the call they should affect.
 */
#include "dockui/presenter/utils/vistreo_video.h"

#include <algorithm>

#include "absl/strings/escaping.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "dockui/presenter/utils/utils.h"
#include "knowledge_answers/intent_query.pb.h"
#include "nlohmann/json.hpp"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "video.pb.h"

namespace dockui::presenter {

namespace {

namespace iq = knowledge_answers::intent_query;
namespace media = nlp_semantic_parsing::models::media;

// Search redirect links wrapped in one another: a real link wraps one. Past
// this many the text is no video link, so that a link nested thousands of
// times costs a few parses, not one for every level.
constexpr int kMaxSearchRedirects = 8;

// Holds the one mutable settings object, filled with the defaults on first use and never
// destroyed.
VistreoVideoSettings& Settings() {
  static VistreoVideoSettings* settings = new VistreoVideoSettings(VistreoVideoSettings::defaults());
  return *settings;
}

// The comparison is exact and case-sensitive, so a configured host must be spelled the way the
// parsed URI reports it.
bool Contains(const std::vector<std::string>& hosts, const std::string& host) {
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

// The first value of the query parameter, or none (a malformed query has none).
std::optional<std::string> QueryParameter(const toolkit::Uri& uri, const std::string& name) {
  try {
    for (const auto& [key, value] : uri.queryParameters()) {
      if (key == name) return value;
    }
  } catch (const toolkit::Error&) {
  }
  return std::nullopt;
}

// Makes a parameter that is present but empty, such as "v=" or "q=", count as absent, so that
// callers go on to their next source.
std::optional<std::string> NonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The part of the last path segment before its first "&"; none when the
// segment is one of `bare` or the part is empty.
std::optional<std::string> EmbedId(const toolkit::Uri& uri, std::initializer_list<const char*> bare) {
  std::vector<std::string> segments = uri.pathSegments();
  if (segments.empty()) return std::nullopt;
  const std::string& last = segments.back();
  // A last segment that merely repeats the route name is no id: "/v/v" gives none.
  for (const char* name : bare) {
    if (last == name) return std::nullopt;
  }
  // Without an "&" the search returns npos and the whole segment is kept; "emb1&autoplay=1" gives
  // "emb1".
  return NonEmpty(last.substr(0, last.find('&')));
}

// The query wins over the path. "/watch/xyz?v=" has an empty "v", so the segment after "watch" is
// used and gives "xyz"; "/movie" links have no such segment and depend on "v".
std::optional<std::string> WatchId(const toolkit::Uri& uri) {
  if (auto v = NonEmpty(QueryParameter(uri, "v"))) return v;
  std::vector<std::string> segments = uri.pathSegments();
  auto watch = std::find(segments.begin(), segments.end(), "watch");
  if (watch == segments.end() || watch + 1 == segments.end()) return std::nullopt;
  return *(watch + 1);
}

// The video id of a link that is no search redirect.
std::optional<std::string> VideoIdOfLink(const toolkit::Uri& uri, const VistreoVideoSettings& settings) {
  if (!Contains(settings.videoHosts, uri.host())) return std::nullopt;
  if (uri.scheme() != "http" && uri.scheme() != "https") return std::nullopt;
  // Case is ignored on both sides here, but the host must already have matched the video host list
  // above. The id is the first path segment, so a query such as "?t=5" plays no part.
  if (absl::AsciiStrToLower(uri.host()) == absl::AsciiStrToLower(settings.shortLinkHost)) {
    std::vector<std::string> segments = uri.pathSegments();
    if (segments.empty()) return std::nullopt;
    return NonEmpty(segments.front());
  }
  const std::string& path = uri.path();
  // These are prefix tests tried in order, and a path that matches returns at once, even with
  // none. The fragment further down is therefore looked at only when no path form applies.
  if (absl::StartsWith(path, "/watch") || absl::StartsWith(path, "/movie")) return WatchId(uri);
  if (absl::StartsWith(path, "/get_video")) return QueryParameter(uri, "video_id");
  if (absl::StartsWith(path, "/v/")) return EmbedId(uri, {"v"});
  if (absl::StartsWith(path, "/e/") || absl::StartsWith(path, "/embed/")) return EmbedId(uri, {"e", "embed"});
  if (uri.hasFragment() && (absl::StartsWith(uri.fragment(), "/watch") || absl::StartsWith(uri.fragment(), "watch"))) {
    // Turns the fragment into a reference and resolves it against the link, so that its query can
    // be read like that of a normal watch link: "watch?v=frag2" becomes "/watch?v=frag2" and gives
    // "frag2".
    std::string reference = "/" + uri.fragment();
    std::optional<toolkit::Uri> resolved;
    try {
      resolved = toolkit::Uri::TryParse(uri.resolve(reference).toString());
    } catch (const toolkit::Error&) {
      return std::nullopt;
    }
    if (!resolved) return std::nullopt;
    return WatchId(*resolved);
  }
  return std::nullopt;
}

}  // namespace

// The short link host is also among the video hosts; taken out of that list, short links would be
// turned away before their branch.
VistreoVideoSettings VistreoVideoSettings::defaults() {
  return {.searchRedirectHosts = {"www.orrindale.com"},
          .videoHosts = {"vistreo.com", "www.vistreo.com", "m.vistreo.com", "vistreo.be", "vistreo", "vnd.vistreo"},
          .shortLinkHost = "vistreo.be",
          .providerId = "/m/09vistreo"};
}

const VistreoVideoSettings& VistreoVideoSettings::current() { return Settings(); }

// Overwrites the shared object in place, so a reference obtained earlier from current() shows the
// new values.
void VistreoVideoSettings::set(VistreoVideoSettings settings) { Settings() = std::move(settings); }

// A loop rather than recursion, so the depth of nesting costs no stack. Text that can't be parsed,
// a redirect without a target and a link of no known form all give none.
std::optional<std::string> extractVistreoVideoId(const std::string& url) {
  const VistreoVideoSettings& settings = VistreoVideoSettings::current();
  std::string text = url;
  for (int redirects = 0;; ++redirects) {
    const std::optional<toolkit::Uri> uri = parseUrl(text);
    if (!uri) return std::nullopt;
    if (!Contains(settings.searchRedirectHosts, uri->host())) return VideoIdOfLink(*uri, settings);
    // Checked after the host test, so the link reached through the eighth redirect is still read,
    // and only a ninth redirect ends the search.
    if (redirects == kMaxSearchRedirects) return std::nullopt;
    // "q" is preferred, and an empty "q" falls through to "url". The value becomes the next text
    // to parse, so a target without a scheme is accepted too.
    std::optional<std::string> target = NonEmpty(QueryParameter(*uri, "q"));
    if (!target) target = NonEmpty(QueryParameter(*uri, "url"));
    if (!target) return std::nullopt;
    text = std::move(*target);
  }
}

// The id is not checked, so an empty one still yields a complete message.
orrindale::api::ClientInput launchVistreoVideoClientInput(const std::string& videoId) {
  const VistreoVideoSettings& settings = VistreoVideoSettings::current();
  video::VistreoSearchMediaActionsLogInfo logInfo;
  logInfo.add_videoid(videoId);
  // The serialized message is binary and JSON strings hold text, hence Base64: the id "abc"
  // becomes "ggEDYWJj".
  const std::string logInfoText = absl::Base64Escape(logInfo.SerializeAsString());

  // A JSON writer escapes everything JSON requires (quotes, backslashes and
  // control characters), in member order, without white space.
  nlohmann::ordered_json deeplink;
  deeplink["logInfo"] = logInfoText;
  deeplink["videoId"] = videoId;

  iq::FunctionCall call;
  call.set_name("PlayVideos");
  // The media argument comes first and the provider second; readers that take arguments by
  // position depend on this. The pointers obtained here belong to the call and must not be
  // deleted.
  iq::Argument* mediaArgument = call.add_argument();
  mediaArgument->set_name("media");
  media::MediaAnnotation* annotation = mediaArgument->mutable_value()->mutable_media();
  annotation->set_contenttype(media::VIDEO);
  media::MediaProviderInfo* provider = annotation->add_providerinfo();
  provider->set_providermid(settings.providerId);
  media::DeeplinkInfo* link = provider->add_deeplinkinfo();
  // An indent of -1 gives compact output, and non-ASCII characters stay as UTF-8. With the replace
  // handler, invalid UTF-8 in the id becomes the replacement character, where the default handler
  // would throw.
  link->set_deeplink(deeplink.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  link->add_platform(media::DeeplinkInfo::RECEIVER_VIDEO);
  iq::Argument* providerArgument = call.add_argument();
  providerArgument->set_name("provider");
  providerArgument->mutable_value()->mutable_simplevalue()->set_stringvalue(settings.providerId);

  orrindale::api::client_input::IntentInput intent;
  intent.set_intent(call.SerializeAsString());

  orrindale::api::ClientInput input;
  input.set_clientinputname("ornd_input.INTENT");
  // Indexing the map creates the entry, and the reference writes straight into the input.
  orrindale::api::Protobuf& param = (*input.mutable_params())["intent_input"];
  // The type name tells the receiver how to parse the bytes below, so the two must change
  // together.
  param.set_protobuftype("orrindale.api.client_input.IntentInput");
  param.set_protobufdata(intent.SerializeAsString());
  return input;
}

}  // namespace dockui::presenter
