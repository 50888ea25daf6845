// The widget that draws a control: a sprite widget when the control has a skin its kind can
// use, else the kind's vector widget. Main thread (the view builds its widgets once).
#pragma once

#include "varnel_core/layout.hpp"
#include "varnel_core/skin_cache.hpp"
#include "varnel_core/widget.hpp"

#include <memory>

namespace varnel_core {

// Skinned knobs, faders, selectors, toggles, buttons, radio buttons and tabs get sprite
// widgets sharing `skins`' raster of their skin; every other control gets default_widget of
// its kind (a skin on, say, a meter is ignored). The control's skin must outlive `skins`.
std::unique_ptr<Widget> widget_for(const Control& control, SkinCache& skins);

}  // namespace varnel_core
