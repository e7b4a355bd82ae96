// platform/toolkit/navigation/hero.h
//
// Heroes: a component marked with a tag in two routes flies from one to the
// other while the navigator moves between them.
// - Hero: the tag, the child, an optional flight-shuttle builder (called with
//   the flight's animation, its direction and both heroes' contexts; the
//   destination hero's child flies unless given), and whether a pop started
//   by a user gesture flies too;
// - HeroController: a navigator observer that starts the flights on push and
//   pop. During a flight both heroes are hidden (they keep their place) and
//   the shuttle, in the navigator's overlay, follows the rectangle tween from
//   the hero of the lower route to that of the upper one along the upper
//   route's animation; at the end both heroes show again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/navigation/navigator.h"

namespace toolkit {

enum class HeroFlightDirection { kPush, kPop };

using HeroFlightShuttleBuilder =
    std::function<ComponentRef(BuildContext& flightContext, AnimationRef<double> animation,
                               HeroFlightDirection direction, BuildContext& fromHeroContext,
                               BuildContext& toHeroContext)>;

class HeroState;

class Hero : public StatefulComponent {
 public:
  struct Args {
    std::string tag;
    ComponentRef child{};
    HeroFlightShuttleBuilder flightShuttleBuilder{};
    bool transitionOnUserGestures = false;
    KeyRef key{};
  };
  explicit Hero(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Hero>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

class HeroState : public StateOf<Hero> {
 public:
  void initState() override;
  void dispose() override;
  ComponentRef build(BuildContext& context) override;
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden);
  Route* route() const { return route_; }
  // The hero's box in window coordinates.
  Rect globalRect() const;
  // The heroes in the tree now.
  static const std::vector<HeroState*>& All();
  // False once the state is disposed (flights hold it).
  const std::shared_ptr<bool>& alive() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool hidden_ = false;
  Route* route_ = nullptr;
};

class HeroController : public NavigatorObserver {
 public:
  HeroController();
  ~HeroController() override;
  void didPush(Route& route, Route* previous) override;
  void didPop(Route& route, Route* previous) override;
  // Flights in progress.
  int flightCount() const { return int(flights_->size()); }

 private:
  struct Flight;
  void startFlights(ModalRoute& upper, ModalRoute& lower, HeroFlightDirection direction);
  std::shared_ptr<std::vector<std::shared_ptr<Flight>>> flights_;
};

}  // namespace toolkit
