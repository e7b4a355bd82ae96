// The shared library's own translation unit. Its contents come from the component
// archives linked into it (schemas, framework); see CMakeLists.txt.
#include "ispture/export.h"
