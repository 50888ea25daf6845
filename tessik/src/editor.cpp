// Tessik's bindings and dimming rules. A dimmed control still works: dimming only tells the
// user it has no effect in the current setting (its band switched off or silenced by a solo).
#include "tessik/editor.hpp"

#include "tessik/faceplate.hpp"
#include "tessik/params.hpp"
#include "qor_free_ui/crush_view.hpp"

#include <array>

namespace tessik {

namespace {

using varnel_model::Binding;
using varnel_model::dimmed_when;
using varnel_model::ParamKnob;
using varnel_model::ParamSelector;
using varnel_model::ParamToggle;
namespace ce = varnel_core::control_event;

// v is read by table position, so it must reach index 37 (Solo). b is the first index of the
// band's block, not the band number: band 1 passes 11 and reads its On at 19. The 0.5 threshold is
// the one the engine uses for its toggles.
bool on(std::span<const float> v, std::uint32_t b) { return v[b + kOn] >= 0.5f; }
bool is_auto(std::span<const float> v, std::uint32_t b) { return v[b + kAutoGain] >= 0.5f; }
// Another band is soloed: this one is not heard, just as if it were switched off.
bool silenced(std::span<const float> v, std::uint32_t band) {
  // Solo counts bands from 1 because 0 means none, hence band + 1. With Solo at 2, band 1 compares
  // 2 with 2 and is heard, while bands 0 and 2 are silenced. The comparison is exact, so it relies
  // on Solo holding whole numbers.
  const float solo = v[kSolo];
  return solo >= 0.5f && solo != static_cast<float>(band + 1);
}
// The band plays no part in the sound: switched off, or silenced by another band's solo.
bool quiet(std::span<const float> v, std::uint32_t band) { return !on(v, band * kBandParams) || silenced(v, band); }

}  // namespace

// The push order must stay that of BandOffset: state() picks bindings out of the result by those
// offsets, so a swapped pair would put a parameter under the wrong control.
std::vector<std::unique_ptr<Binding>> band_controls(std::uint32_t band) {
  const std::uint32_t b = band * kBandParams;
  // Each list names the parameters its predicate reads, and has to grow with it. For band 1 they
  // are {19, 37} and {19, 12, 37}.
  const std::array<std::uint32_t, 2> off_params = {b + kOn, kSolo};
  const std::array<std::uint32_t, 3> auto_params = {b + kOn, b + kAutoGain, kSolo};
  // The predicates capture band and b by value, so they stay valid after this function returns.
  const auto off = [band](std::span<const float> v) { return quiet(v, band); };
  // In a band that is heard, automatic gain decides which side dims: on, it dims Gain; off, it
  // dims Detect and Decay.
  const auto off_or_auto = [band, b](std::span<const float> v) { return quiet(v, band) || is_auto(v, b); };
  const auto off_or_manual = [band, b](std::span<const float> v) { return quiet(v, band) || !is_auto(v, b); };

  std::vector<std::unique_ptr<Binding>> bindings;
  bindings.push_back(dimmed_when(std::make_unique<ParamKnob>(b + kGain), auto_params, off_or_auto));
  bindings.push_back(dimmed_when(std::make_unique<ParamToggle>(b + kAutoGain), off_params, off));
  bindings.push_back(dimmed_when(std::make_unique<ParamKnob>(b + kGamma), off_params, off));
  bindings.push_back(dimmed_when(std::make_unique<ParamKnob>(b + kBitDepth), off_params, off));
  bindings.push_back(dimmed_when(std::make_unique<ParamKnob>(b + kSmoothing), off_params, off));
  bindings.push_back(dimmed_when(std::make_unique<ParamToggle>(b + kCrushMode), off_params, off));
  bindings.push_back(dimmed_when(std::make_unique<ParamKnob>(b + kBandMix), off_params, off));
  // Level and On get no dimming rule, so they look the same in a quiet band.
  bindings.push_back(std::make_unique<ParamKnob>(b + kLevel));
  bindings.push_back(std::make_unique<ParamToggle>(b + kOn));
  bindings.push_back(dimmed_when(std::make_unique<ParamToggle>(b + kDetect), auto_params, off_or_manual));
  bindings.push_back(dimmed_when(std::make_unique<ParamKnob>(b + kDecay), auto_params, off_or_manual));
  return bindings;
}

// The three solo buttons share one parameter, so soloing a band replaces any other solo and two
// can't be lit together.
std::unique_ptr<Binding> band_solo(std::uint32_t band) {
  const float mine = static_cast<float>(band + 1);
  return std::make_unique<varnel_model::FnBinding>(
      std::vector<std::uint32_t>{kSolo},
      [mine](const varnel_core::ControlEvent& event, varnel_model::Edit& edit) {
        if (!std::holds_alternative<ce::Click>(event)) return;
        edit.begin(kSolo);
        // For band 1, mine is 2: a click at 0 or 3 stores 2, and a click at 2 stores 0, which ends
        // the solo.
        edit.set(kSolo, edit.model().value(kSolo) == mine ? 0.0f : mine);
        edit.end(kSolo);
      },
      [mine](const varnel_model::Model& model) {
        varnel_core::ControlState state;
        // The lit state is worked out from the model, not remembered here, so this button goes
        // dark when another band takes the solo.
        state.value = model.value(kSolo) == mine ? 1.0f : 0.0f;
        state.positions = 2;
        return state;
      });
}

// Bindings are placed by control id, which runs in a different order from the parameters. The
// slots start null; 3 x 13 band controls and 4 globals fill all 43.
std::unique_ptr<varnel::EditorState> state(std::unique_ptr<varnel_bridge::EngineLink> link) {
  std::vector<std::unique_ptr<Binding>> bindings(faceplate::kControlCount);
  for (std::uint32_t k = 0; k < kBandCount; ++k) {
    std::vector<std::unique_ptr<Binding>> band = band_controls(k);
    // Returns the slot by reference so that it can be assigned. Band 2's mix knob lands at 2 x 13
    // + 12 = 38, just below the first global id.
    const auto at = [&](std::uint16_t control) -> std::unique_ptr<Binding>& {
      return bindings[k * faceplate::kBandControls + control];
    };
    const std::array<std::uint32_t, 2> off_params = {k * kBandParams + kOn, kSolo};
    // Left side by BandControl, right side by BandOffset: Mix is control 12 but parameter offset
    // 6. Each binding is moved out once, leaving a null behind in band.
    at(faceplate::kOnButton) = std::move(band[kOn]);
    at(faceplate::kSoloButton) = band_solo(k);
    // The display edits no parameter, yet it dims with the rest of its band.
    at(faceplate::kDisplay) = dimmed_when(std::make_unique<varnel_model::Unbound>(), off_params,
                                          [k](std::span<const float> v) { return quiet(v, k); });
    at(faceplate::kGainKnob) = std::move(band[kGain]);
    at(faceplate::kAutoGainButton) = std::move(band[kAutoGain]);
    at(faceplate::kDetectSwitch) = std::move(band[kDetect]);
    at(faceplate::kDecayKnob) = std::move(band[kDecay]);
    at(faceplate::kGammaKnob) = std::move(band[kGamma]);
    at(faceplate::kBitDepthKnob) = std::move(band[kBitDepth]);
    at(faceplate::kSmoothingKnob) = std::move(band[kSmoothing]);
    at(faceplate::kCrushModeSwitch) = std::move(band[kCrushMode]);
    at(faceplate::kLevelKnob) = std::move(band[kLevel]);
    at(faceplate::kMixKnob) = std::move(band[kBandMix]);
  }
  bindings[faceplate::kLowXoverKnob] = std::make_unique<ParamKnob>(kLowXover);
  bindings[faceplate::kHighXoverKnob] = std::make_unique<ParamKnob>(kHighXover);
  bindings[faceplate::kStereoSwitch] = std::make_unique<ParamSelector>(kStereo);
  bindings[faceplate::kMixKnobGlobal] = std::make_unique<ParamKnob>(kMix);
  auto editor = std::make_unique<varnel::EditorState>(faceplate::LAYOUT, params(), std::move(bindings), std::move(link));
  // Each band display plots its band's crush curve from Gain … Mix, the band's first seven.
  static_assert(kGain == 0 && kBandMix == kGain + qor_free_ui::kWatched - 1);
  // The widgets go to control ids 2, 15 and 28, watching parameters from 0, 11 and 22 onwards.
  for (std::uint32_t k = 0; k < kBandCount; ++k) {
    const qor_free_ui::CrushParams watched = qor_free_ui::consecutive_params(band_param(k, kGain));
    editor->set_widget(static_cast<varnel_core::ControlId>(k * faceplate::kBandControls + faceplate::kDisplay),
                       [watched](varnel::EditorState&) { return std::make_unique<qor_free_ui::CrushView>(watched); });
  }
  return editor;
}

}  // namespace tessik
