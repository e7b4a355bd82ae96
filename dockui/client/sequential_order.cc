// SequentialOrder is a template of its header; this file gives its library an
// object of its own and checks the header on its own.
#include "dockui/client/sequential_order.h"
