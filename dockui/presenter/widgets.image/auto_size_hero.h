// dockui/presenter/widgets.image/auto_size_hero.h
//
// AutoSizeHero: a card-framed network picture that flies as a hero between
// two screens, cross-fading from the source card (radius 16) to the
// destination card. Its URL is adapted once, at the first layout, to the
// largest size its constraints allow at the device pixel ratio of the media
// settings (1.0 without any), and kept for the component's life.
//
// Example:
//   toolkit::Make<AutoSizeHero>(AutoSizeHero::Args{.heroTag = "photo-1", .url = url, .color = cardColor});
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class AutoSizeHero final : public toolkit::StatefulComponent {
 public:
  struct Args {
    std::string heroTag;
    // Empty: none.
    std::string thumbnailUrl{};
    std::string url;
    toolkit::Color color = toolkit::Color(0xFFDADCE0);
    toolkit::KeyRef key{};
  };
  explicit AutoSizeHero(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  double cornerRadius() const { return 12.0; }
  std::unique_ptr<toolkit::State> createState() const override;
  // The key of the destination card's fade during a flight.
  static const toolkit::KeyRef& FlightFadeKey();

 private:
  Args args_;
};

}  // namespace dockui::presenter
