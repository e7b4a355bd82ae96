// dockui/presenter/utils/vistreo_video.h
//
// Links to videos of the video service, played on the device instead of being
// opened as web pages:
// - extractVistreoVideoId(): the video id of a watch, short, embed or legacy
//   link, of a watch link in the fragment, or of a search-result redirect that
//   wraps one of these (redirects wrapped in redirects up to eight deep; a
//   deeper one is no video link); none for any other text. Texts without a
//   scheme are read as http;
// - launchVistreoVideoClientInput(): the client input that plays a video with
//   the video service as provider;
// - VistreoVideoSettings: the hosts recognised and the provider id.
//
// Example:
//   extractVistreoVideoId("https://www.vistreo.com/watch?v=abc");  // "abc"
//   extractVistreoVideoId("ftp://www.vistreo.com/watch?v=abc");    // none
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orrindale/api.pb.h"

namespace dockui::presenter {

struct VistreoVideoSettings {
  // Web search pages whose result links carry their target in "q" or "url".
  std::vector<std::string> searchRedirectHosts;
  // The service's web domain with and without "www." and "m.", its short-link
  // domain and its two app-link host names.
  std::vector<std::string> videoHosts;
  // The short-link domain (one of videoHosts): its first path segment is the id.
  std::string shortLinkHost;
  // The entity id of the video service as a media provider.
  std::string providerId;

  // The settings in force (the built-in ones until replaced).
  static const VistreoVideoSettings& current();
  static void set(VistreoVideoSettings settings);
  static VistreoVideoSettings defaults();
};

std::optional<std::string> extractVistreoVideoId(const std::string& url);

orrindale::api::ClientInput launchVistreoVideoClientInput(const std::string& videoId);

}  // namespace dockui::presenter
