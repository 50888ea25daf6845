// Anchors the Engine vtable in this library.
#include "varnel_bridge/engine.hpp"
