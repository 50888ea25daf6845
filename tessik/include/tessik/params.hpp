// Tessik's parameter table: 38 parameters, three bands of eleven then five globals. The position
// in the table is the index used by the engine, the bridge and the editor; ids are index + 1.
// Read-only, static lifetime; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "varnel_model/param.hpp"

namespace tessik {

// Band k (0 low, 1 mid, 2 high) holds indices kBandParams * k + offset.
constexpr std::uint32_t kBandCount = 3;
constexpr std::uint32_t kBandParams = 11;

// Offsets of a band's parameters within its block of kBandParams.
enum BandOffset : std::uint32_t {
  kGain = 0,       // dB, 0..20
  kAutoGain = 1,   // toggle
  kGamma = 2,      // knob position -1..1; gamma = gamma_from_knob(knob)
  kBitDepth = 3,   // bits, 1..16
  kSmoothing = 4,  // %, 0..100
  kCrushMode = 5,  // toggle: 0 asymmetric, 1 symmetric
  kBandMix = 6,    // %, 0..100
  kLevel = 7,      // dB, -24..12
  kOn = 8,         // toggle
  kDetect = 9,     // toggle: 0 peak, 1 range
  kDecay = 10,     // ms, 1..5000
};

// Global parameters, after the three bands.
constexpr std::uint32_t kLowXover = 33;   // Hz, 40..1000
constexpr std::uint32_t kHighXover = 34;  // Hz, 500..12000
constexpr std::uint32_t kStereo = 35;     // 0 mono, 1 separate, 2 linked
constexpr std::uint32_t kMix = 36;        // %, 0..100
constexpr std::uint32_t kSolo = 37;       // 0 off, 1 low, 2 mid, 3 high
constexpr std::uint32_t kParamCount = 38;

// Index of a band parameter; band 0 is low, 2 is high.
constexpr std::uint32_t band_param(std::uint32_t band, BandOffset offset) noexcept {
  return band * kBandParams + offset;
}

// The whole table in index order; static lifetime.
std::span<const varnel_model::ParamSpec> params() noexcept;

// Gamma's display mapping: the stored knob position k in [-1, 1] shows as 10^k.
float gamma_from_knob(float k) noexcept;
// Inverse of gamma_from_knob; gammas below 1e-6 read as 1e-6, so 0 gives -6 rather than -inf.
float gamma_to_knob(float g) noexcept;

}  // namespace tessik
