// presenter_check <out_dir>: shows a presenter stack of two surfaces (a header
// surface and an interrupt) halfway through the interrupt's slide into split
// screen, on a virtual clock, and writes the frame to <out_dir>/presenter.png.
// Prints the surfaces' positions at that frame.
#include <cstdio>
#include <memory>
#include <string>

#include "dockui/presenter/system.activity.presenter/activity_coordinator.h"
#include "dockui/presenter/system.activity.presenter/presenter.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "orrindale/ferrane/client/core/impl/impl.pb.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

namespace presenter = dockui::presenter;
namespace presenter_proto = ::orrindale::ferrane::tidelantern::system::activity::presenter;

// Stores the name in two places that are read separately: ViewFor gets only the view handle and
// reads the type descriptor, while the printed positions use the surface's own name.
presenter_proto::Surface MakeSurface(const std::string& name) {
  presenter_proto::Surface surface;
  surface.mutable_viewhandle()
      ->MutableExtension(::orrindale::ferrane::client::core::impl::SkeinViewHandle::skeinViewHandle)
      ->set_typedescriptor(name);
  surface.set_name(name);
  return surface;
}

// Each surface's content: a card of its own colour with its name.
toolkit::ComponentRef ViewFor(const presenter::ViewHandle& handle) {
  // A handle without the extension yields an empty string here, since protobuf returns the
  // default. The card would then be green with no text.
  const std::string name =
      handle.GetExtension(::orrindale::ferrane::client::core::impl::SkeinViewHandle::skeinViewHandle).typedescriptor();
  const toolkit::Color color = name == "timer" ? toolkit::Color(0xFF1A73E8) : toolkit::Color(0xFF34A853);
  return toolkit::Container::Make({
      .color = color,
      .child = toolkit::Make<toolkit::Center>(toolkit::Text::Make(
          name, toolkit::TextStyle{.color = toolkit::Color(0xFFFFFFFF), .fontSize = 48})),
  });
}

}  // namespace

// Exits with 2 for a wrong argument count and 1 when the picture cannot be made or the slide does
// not complete. Exit code 0 needs both.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: presenter_check <out_dir>\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/presenter.png";
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);

  // One notifier shared by the callbacks: screenSizeSetter writes the size and the surface models
  // are made from the same object. It starts at 0 by 0 until a size is set. The lambdas capture
  // the shared pointer by value, so it lives as long as they do.
  auto screen = std::make_shared<toolkit::ValueNotifier<toolkit::Size>>(toolkit::Size(0, 0));
  auto coordinator = presenter::ActivityCoordinator::Make({
      .surfaceModelsFactory = [screen] { return presenter::SurfaceModels::Make(screen); },
      .viewFactory = ViewFor,
      .surfaceScrimOpacityModel = std::make_shared<presenter::SurfaceScrimOpacityModel>(),
      .screenSizeSetter = [screen](toolkit::Size size) { screen->setValue(size); },
      .surfaceWidgetBuilder = nullptr,
  });
  coordinator->setOnTapHeaderExitButton([] {});
  binding.attachRoot(toolkit::Make<presenter::InheritedTheme>(presenter::TLTheme(presenter::lightThemeMode()),
                                                              toolkit::Make<presenter::Presenter>(coordinator)));
  // Draws one frame with no surfaces, so the presenter is built and laid out before the first
  // update arrives.
  binding.pump();

  presenter_proto::Surface weather = MakeSurface("weather");
  weather.mutable_header()->set_title("Weather");
  weather.mutable_header()->set_surfaceheadermode(presenter_proto::SurfaceHeader::CANVAS);
  // The second argument is the interrupt, and a default Surface stands for none. The weather
  // surface is therefore settled alone before the split starts.
  toolkit::Future<void> shown = coordinator->updateSurfaces({weather}, presenter_proto::Surface());
  // Pumps until the update completes, for at most 100 frames of 16 ms, or 1.6 s of virtual time.
  for (int frame = 0; frame < 100 && !shown.isCompleted(); ++frame) binding.pump(toolkit::Milliseconds(16));

  // The interrupt slides from 0.75 w to w / 4 in 300 ms: stop halfway.
  toolkit::Future<void> split = coordinator->updateSurfaces({weather}, MakeSurface("timer"));
  // The 16 ms frame lets the update start its animation; the 150 ms frame then carries it to half
  // of its 300 ms. A single longer pump would not give the animation a separate starting frame.
  binding.pump(toolkit::Milliseconds(16));
  binding.pump(toolkit::Milliseconds(150));
  // No pump comes between this loop and renderImage, so the printed values and the picture
  // describe the same moment.
  for (const auto& surface : coordinator->positioned()->get()) {
    std::printf("%s: x %.1f, clip %.1f, opacity %.2f\n", surface->name().c_str(),
                surface->surfacePosition()->xPosition()->value(), surface->surfacePosition()->clipAmount()->value(),
                surface->surfaceOpacity()->opacity()->value());
  }
  try {
    binding.renderImage(toolkit::Color(0xFFFFFFFF)).writePng(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "presenter_check: %s\n", e.what());
    return 1;
  }
  std::printf("wrote %s\n", path.c_str());
  // Lets the slide run to its end after the picture is taken. The exit code then also tells
  // whether the update's future completes.
  for (int frame = 0; frame < 100 && !split.isCompleted(); ++frame) binding.pump(toolkit::Milliseconds(16));
  return split.isCompleted() ? 0 : 1;
}
