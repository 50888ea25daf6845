// Tessik's editor: the bindings of its 43 controls, the dimming rules, and the editor state
// built from them. Main thread.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel_bridge/bridge.hpp"
#include "varnel_model/binding.hpp"

#include <memory>
#include <vector>

namespace tessik {

// Band k's eleven parameter bindings in parameter order: Gain, Auto Gain, Gamma, Bit Depth,
// Smoothing, Crush Mode, Mix, Level, On, Detect, Decay.
std::vector<std::unique_ptr<varnel_model::Binding>> band_controls(std::uint32_t band);

// The solo button of band k (1 low, 2 mid, 3 high on the Solo parameter).
std::unique_ptr<varnel_model::Binding> band_solo(std::uint32_t band);

// The editor state for one plug-in instance.
std::unique_ptr<varnel::EditorState> state(std::unique_ptr<varnel_bridge::EngineLink> link);

}  // namespace tessik
