// Small helpers of the presenter's tests: view handles and surfaces by name.
#pragma once

#include <string>

#include "orrindale/ferrane/client/core/impl/impl.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter.pb.h"

namespace dockui::presenter::testing {

namespace presenter_proto = ::orrindale::ferrane::tidelantern::system::activity::presenter;

// A handle that names the view `name`.
inline ::orrindale::ferrane::client::core::portals::ViewHandle Handle(const std::string& name) {
  ::orrindale::ferrane::client::core::portals::ViewHandle handle;
  handle.MutableExtension(::orrindale::ferrane::client::core::impl::SkeinViewHandle::skeinViewHandle)
      ->set_typedescriptor(name);
  return handle;
}

inline presenter_proto::Surface MakeSurface(const std::string& name) {
  presenter_proto::Surface surface;
  *surface.mutable_viewhandle() = Handle(name);
  surface.set_name(name);
  return surface;
}

}  // namespace dockui::presenter::testing
