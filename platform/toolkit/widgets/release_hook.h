// platform/toolkit/widgets/release_hook.h
//
// The release step of a mounted view: a render object that holds resources
// outside the render tree (native nodes, say) implements ReleasesResources,
// and its component makes a ReleasingElement<...> element, which calls
// freeResources() on the render object when the element is unmounted for good
// (at the end of the frame that dropped it, not when it only moves), before
// the element's own unmount.
//
// Example:
//   std::shared_ptr<Element> MyView::createElement() const {
//     return std::make_shared<toolkit::ReleasingElement<toolkit::SingleChildRenderObjectElement>>(ref());
//   }
#pragma once

#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class ReleasesResources {
 public:
  virtual ~ReleasesResources() = default;
  // Releases what the render object holds outside the tree; called once.
  virtual void freeResources() = 0;
};

template <class BaseElement>
class ReleasingElement : public BaseElement {
 public:
  using BaseElement::BaseElement;
  void unmount() override {
    if (auto* releasing = dynamic_cast<ReleasesResources*>(this->renderObject())) releasing->freeResources();
    BaseElement::unmount();
  }
};

}  // namespace toolkit
