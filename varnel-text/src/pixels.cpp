// Pixel buffers are header-only; this unit keeps the library non-empty until text lands.
#include "varnel_text/pixels.hpp"
