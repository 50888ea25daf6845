// Choosing a control's widget. Main thread.
#include "varnel_core/widget_for.hpp"

#include "varnel_core/sprites.hpp"
#include "varnel_core/widgets.hpp"

namespace varnel_core {

namespace {

// A one-layer fader skin draws its slot with vectors in the fader's palette; the sixth colour
// is the selector's tick colour.
constexpr SpriteFader::Colors kSlotColors = {Fader::kColors[0], Fader::kColors[1], Fader::kColors[2],
                                             Fader::kColors[3], Fader::kColors[4], palette::P5};

}  // namespace

std::unique_ptr<Widget> widget_for(const Control& control, SkinCache& skins) {
  if (control.skin == nullptr) return default_widget(control.kind);
  const Skin& skin = *control.skin;
  switch (control.kind.type()) {
    case ControlKind::Knob: return std::make_unique<SpriteKnob>(skins.get(skin), skin.sweep, skin.step);
    case ControlKind::Fader: return std::make_unique<SpriteFader>(skins.get(skin), kSlotColors, false);
    case ControlKind::Selector: return std::make_unique<SpriteFader>(skins.get(skin), kSlotColors, true);
    case ControlKind::Toggle:
    case ControlKind::Button:
    case ControlKind::Radio: return std::make_unique<SpriteSwitch>(skins.get(skin));
    case ControlKind::Tab: return std::make_unique<SpriteTab>(skins.get(skin));
    case ControlKind::Dropdown:
    case ControlKind::Preset:
    case ControlKind::Action:
    case ControlKind::Scope:
    case ControlKind::Meter:
    case ControlKind::Canvas: break;
  }
  return default_widget(control.kind);
}

}  // namespace varnel_core
