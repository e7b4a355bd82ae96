// The declaration of the image-information initializer. Linked as an object
// (target base_init_module) so that every library that asks for it registers
// it during static initialisation, although nothing refers to it.
#include "base/init/initializer.h"

namespace base {
namespace {

const Initializer image_info_initializer("module", "util_os_core_image_info_initializer",
                                         &RunImageInfoInitializer);

}  // namespace

const Initializer& ImageInfoInitializer() { return image_info_initializer; }

}  // namespace base
