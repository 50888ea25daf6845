// Vector kernels of the crush chain and of the fused three-band crusher. Each lane performs
// exactly the scalar operations of ThreeBand::split, the chain's detectors, Prepared::crush and
// the band mix, in the same order, so the results are bit for bit those of the scalar forms.
// Compiled three times from one template, for SSE2 and (target attributes) AVX2 and AVX-512,
// the widest the CPU supports chosen at load time. Audio thread.
#include "kernels.hpp"

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "fast_pow.hpp"
#include "simd.hpp"

namespace qor_free_dsp::detail {

struct ChainAccess {
  static std::array<Detector, 2>& detectors(Chain& c) noexcept { return c.detectors_; }
};

namespace {

// Lane layout of every 8-wide vector: band slot k (0..3) of channel c sits in lane k + 4c.
// A chain run on its own uses slot 0; the three-band crusher uses slots 0..2. Unused slots
// carry a copy of slot 0 and are never written back.
constexpr int kSlots = 4;

enum class Mode { One, Mono, Separate, Linked };

// Facts about a block that let the kernel skip work that cannot change a sample. Each is true
// when any lane needs the work; lanes that do not are then selected away exactly.
struct Flags {
  bool power = false;       // some gamma != 1 (a power of exactly 1 is the identity)
  bool frac = false;        // some fractional bit depth
  bool round_only = true;   // every hardness is 1: the smoothstep blend reduces to the step
  bool any_symmetric = false;
  bool any_asymmetric = false;
  bool any_fixed = false;   // automatic gain off somewhere
  bool any_peak = false;
  bool any_range = false;
};

struct alignas(32) Lanes {
  f32x8 inv_gamma, gamma, levels_lo, levels_hi, frac;
  f32x8 two_h, two_h_half;  // 2 h and 2 (h - 0.5) of the quantiser blend
  i32x8 soft_low;           // h < 0.5
  i32x8 symmetric, fixed, peak, range;
  f32x8 gain_start, gain_step, mix_start, mix_step;
  f32x8 attack, one_minus_attack, release, range_release;
  f32x8 env, max, min;
  f32x8 solo_start, solo_step, level_start, level_step, on_start, on_step;
  float mix_all_start = 0.0f, mix_all_step = 0.0f;
  Flags flags;
};

void fill_slot(Lanes& l, int slot, const Chain& c) noexcept {
  const Prepared& p = c.prepared();
  const bool auto_gain = c.auto_gain();
  const bool range = auto_gain && c.detect_range();
  const Ramp g = c.gain_ramp();
  const Ramp m = c.mix_ramp();
  for (int ch = 0; ch < 2; ++ch) {
    const int i = slot + kSlots * ch;
    l.inv_gamma[i] = p.inv_gamma;
    l.gamma[i] = p.gamma;
    l.levels_lo[i] = p.levels_lo;
    l.levels_hi[i] = p.levels_hi;
    l.frac[i] = p.frac;
    l.two_h[i] = 2.0f * p.hardness;
    l.two_h_half[i] = 2.0f * (p.hardness - 0.5f);
    l.soft_low[i] = p.hardness < 0.5f ? -1 : 0;
    l.symmetric[i] = p.symmetric != 0 ? -1 : 0;
    l.fixed[i] = auto_gain ? 0 : -1;
    l.peak[i] = auto_gain && !range ? -1 : 0;
    l.range[i] = range ? -1 : 0;
    l.gain_start[i] = g.start;
    l.gain_step[i] = g.step;
    l.mix_start[i] = m.start;
    l.mix_step[i] = m.step;
    const Detector& d = c.detector(static_cast<std::size_t>(ch));
    l.attack[i] = d.attack;
    l.one_minus_attack[i] = 1.0f - d.attack;
    l.release[i] = d.release;
    l.range_release[i] = d.range_release;
    l.env[i] = d.env;
    l.max[i] = d.max;
    l.min[i] = d.min;
  }
  Flags& f = l.flags;
  f.power = f.power || p.gamma != 1.0f || p.inv_gamma != 1.0f;
  f.frac = f.frac || p.frac != 0.0f;
  f.round_only = f.round_only && p.hardness == 1.0f;
  f.any_symmetric = f.any_symmetric || p.symmetric != 0;
  f.any_asymmetric = f.any_asymmetric || p.symmetric == 0;
  f.any_fixed = f.any_fixed || !auto_gain;
  f.any_peak = f.any_peak || (auto_gain && !range);
  f.any_range = f.any_range || range;
}

// Slots from `used` on repeat slot 0, so that they compute finite values nobody reads.
void fill_lanes(Lanes& l, std::span<Chain* const> chains) noexcept {
  l.flags = Flags{};
  for (int k = 0; k < kSlots; ++k) {
    const std::size_t used = static_cast<std::size_t>(k) < chains.size() ? static_cast<std::size_t>(k) : 0;
    fill_slot(l, k, *chains[used]);
  }
}

void store_detectors(const Lanes& l, std::span<Chain* const> chains, Mode mode) noexcept {
  for (std::size_t k = 0; k < chains.size(); ++k) {
    std::array<Detector, 2>& d = ChainAccess::detectors(*chains[k]);
    const int i = static_cast<int>(k);
    d[0].env = l.env[i], d[0].max = l.max[i], d[0].min = l.min[i];
    if (mode == Mode::Separate) {
      d[1].env = l.env[i + kSlots], d[1].max = l.max[i + kSlots], d[1].min = l.min[i + kSlots];
    }
  }
}

// ---- Lane helpers -------------------------------------------------------------------------

[[gnu::always_inline]] inline f32x8 swap_halves(f32x8 v) noexcept {
  return __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
}
[[gnu::always_inline]] inline f32x8 dup_low(f32x8 v) noexcept {
  return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}
[[gnu::always_inline]] inline f32x8 dup_high(f32x8 v) noexcept {
  return __builtin_shufflevector(v, v, 4, 5, 6, 7, 4, 5, 6, 7);
}
constexpr std::int32_t kSignBit = static_cast<std::int32_t>(0x80000000u);

[[gnu::always_inline]] inline f32x8 abs(f32x8 v) noexcept { return from_bits(to_bits(v) & 0x7fffffff); }
// v with its sign flipped where `sign` has the sign bit set (exactly v * -1 there).
[[gnu::always_inline]] inline f32x8 flip(f32x8 v, i32x8 sign) noexcept { return from_bits(to_bits(v) ^ sign); }
[[gnu::always_inline]] inline f32x8 vmax(f32x8 v, float c) noexcept { return v > c ? v : f32x8{} + c; }
[[gnu::always_inline]] inline f32x8 vmin(f32x8 v, float c) noexcept { return v < c ? v : f32x8{} + c; }
// Lane 0 of each channel half: (v0 + v1) + v2, the band sum in band order.
[[gnu::always_inline]] inline f32x8 band_sum(f32x8 v) noexcept {
  return (v + __builtin_shufflevector(v, v, 1, 1, 1, 1, 5, 5, 5, 5)) +
         __builtin_shufflevector(v, v, 2, 2, 2, 2, 6, 6, 6, 6);
}

// ---- Crush ----------------------------------------------------------------------------------

// One quantiser per lane; v >= 0, so truncation is floor.
[[gnu::always_inline]] inline f32x8 quantise(f32x8 v, f32x8 levels, const Lanes& l, bool round_only) noexcept {
  const f32x8 p = v * levels;
  const f32x8 n = __builtin_convertvector(__builtin_convertvector(p, i32x8), f32x8);
  const f32x8 frac = p - n;
  const f32x8 step = frac >= 0.5f ? f32x8{} + 1.0f : f32x8{};
  f32x8 blended;
  if (round_only) {
    // With h = 1, s + (step - s) * 1 is exactly step for every s in [0, 1].
    blended = step;
  } else {
    // The scalar form skips the blend when frac or h is 0; both branches below then return
    // frac itself exactly, so no extra select is needed.
    const f32x8 s = (3.0f - 2.0f * frac) * (frac * frac);
    const f32x8 soft = frac + (s - frac) * l.two_h;
    const f32x8 hard = s + (step - s) * l.two_h_half;
    blended = l.soft_low ? soft : hard;
  }
  return (n + blended) / levels;
}

[[gnu::always_inline]] inline f32x8 quantise_both(f32x8 v, const Lanes& l) noexcept {
  const Flags& f = l.flags;
  f32x8 q = quantise(v, l.levels_lo, l, f.round_only);
  // A lane without a fraction adds 0 * (q2 - q) = +-0 to q >= 0: q unchanged.
  if (f.frac) q = q + l.frac * (quantise(v, l.levels_hi, l, f.round_only) - q);
  return q;
}

// The crush function in stages, each applied to a whole block before the next so that the long
// dependency chains of consecutive samples overlap (one sample's chain through both powers is
// several hundred cycles long).

// Stage 1: the clipped, driven magnitude; `scale` becomes sign(x) / max(scale, 1e-6).
[[gnu::always_inline]] inline f32x8 drive_magnitude(f32x8 x, f32x8& scale) noexcept {
  const f32x8 drive = vmax(scale, 1e-6f);
  scale = flip(1.0f / drive, to_bits(x) & kSignBit);  // exactly sign / drive
  return vmin(abs(x) * drive, 1.0f);
}

// Stage 2 and 4: a power of exactly 1 is the identity, and the scalar form skips it.
[[gnu::always_inline]] inline f32x8 power(f32x8 x, f32x8 e) noexcept {
  const f32x8 bent = pow01(x, e);
  return e == 1.0f ? x : bent;
}

// Stage 3: quantised magnitude (symmetric) or signed range (asymmetric), clipped at 0 below.
[[gnu::always_inline]] inline f32x8 quantise_curve(f32x8 x, f32x8 mag, const Lanes& l) noexcept {
  const Flags& f = l.flags;
  f32x8 c;
  if (!f.any_asymmetric) {
    c = quantise_both(mag, l);
  } else {
    const i32x8 sign = to_bits(x) & kSignBit;
    const f32x8 u = (flip(mag, sign) + 1.0f) * 0.5f;
    const f32x8 v = f.any_symmetric ? (l.symmetric ? mag : u) : u;
    const f32x8 m = quantise_both(v, l);
    const f32x8 k = mag / 0.05f;
    const f32x8 faded = k * m + (1.0f - k) * u;
    const f32x8 asym = flip(2.0f * (mag < 0.05f ? faded : m) - 1.0f, sign);
    c = f.any_symmetric ? (l.symmetric ? m : asym) : asym;
  }
  return c > 0.0f ? c : f32x8{};
}

// Stage 5: sign / drive times the shaped value; 0 and NaN inputs give 0.
[[gnu::always_inline]] inline f32x8 crushed(f32x8 x, f32x8 signed_inv_drive, f32x8 shaped) noexcept {
  return ((x > 0.0f) | (x < 0.0f)) ? signed_inv_drive * shaped : f32x8{};
}

// ---- Detectors --------------------------------------------------------------------------------

struct DetectorLanes {
  f32x8 env, max, min;
};

[[gnu::always_inline]] inline void peak_step(DetectorLanes& d, f32x8 level, const Lanes& l, bool all_peak) noexcept {
  const f32x8 rise = l.one_minus_attack * level + l.attack * d.env;
  const f32x8 fall = l.release * d.env;
  const f32x8 next = d.env < level ? rise : fall;
  d.env = all_peak ? next : (l.peak ? next : d.env);
}

[[gnu::always_inline]] inline void range_step(DetectorLanes& d, f32x8 y, const Lanes& l, bool all_range) noexcept {
  const f32x8 mid = (d.max + d.min) * 0.5f;
  const f32x8 top = mid + (d.max - mid) * l.range_release;
  const f32x8 bottom = mid + (d.min - mid) * l.range_release;
  // A NaN candidate compares false and gives y.
  const f32x8 max = top > y ? top : y;
  const f32x8 min = bottom < y ? bottom : y;
  d.max = all_range ? max : (l.range ? max : d.max);
  d.min = all_range ? min : (l.range ? min : d.min);
}

// ---- Crossover, both channels at once -------------------------------------------------------

// Four sections side by side: lanes 0, 1 are one section of channels 0, 1; lanes 2, 3 another.
struct Svf4 {
  f32x4 k, a1, a2, a3, ic1, ic2;
};

struct SvfOut4 {
  f32x4 lp, hp, bp;
};

[[gnu::always_inline]] inline SvfOut4 tick(Svf4& s, f32x4 x) noexcept {
  const f32x4 v = x - s.ic2;
  const f32x4 bp = s.a1 * s.ic1 + s.a2 * v;
  const f32x4 lp = s.ic2 + s.a2 * s.ic1 + s.a3 * v;
  s.ic1 = 2.0f * bp - s.ic1;
  s.ic2 = 2.0f * lp - s.ic2;
  return {lp, x - s.k * bp - lp, bp};
}

[[gnu::always_inline]] inline Svf4 gather(const Svf& a, const Svf& b, const Svf& c, const Svf& d) noexcept {
  return {f32x4{a.k, b.k, c.k, d.k},     f32x4{a.a1, b.a1, c.a1, d.a1},   f32x4{a.a2, b.a2, c.a2, d.a2},
          f32x4{a.a3, b.a3, c.a3, d.a3}, f32x4{a.ic1, b.ic1, c.ic1, d.ic1}, f32x4{a.ic2, b.ic2, c.ic2, d.ic2}};
}

[[gnu::always_inline]] inline void scatter(const Svf4& v, int lane, Svf& s) noexcept {
  s.ic1 = v.ic1[lane];
  s.ic2 = v.ic2[lane];
}

// The seven sections of ThreeBand in four dependent stages:
//   A: lo1            B: lo_lp2 | lo_hp2     C: hi1 | low_allpass     D: hi_lp2 | hi_hp2
struct Crossover2 {
  Svf4 a, b, c, d;

  [[gnu::always_inline]] void load(const ThreeBand& x0, const ThreeBand& x1) noexcept {
    a = gather(x0.lo1, x1.lo1, x0.lo1, x1.lo1);
    b = gather(x0.lo_lp2, x1.lo_lp2, x0.lo_hp2, x1.lo_hp2);
    c = gather(x0.hi1, x1.hi1, x0.low_allpass, x1.low_allpass);
    d = gather(x0.hi_lp2, x1.hi_lp2, x0.hi_hp2, x1.hi_hp2);
  }

  [[gnu::always_inline]] void store(ThreeBand& x, int ch) const noexcept {
    scatter(a, ch, x.lo1);
    scatter(b, ch, x.lo_lp2), scatter(b, ch + 2, x.lo_hp2);
    scatter(c, ch, x.hi1), scatter(c, ch + 2, x.low_allpass);
    scatter(d, ch, x.hi_lp2), scatter(d, ch + 2, x.hi_hp2);
  }

  // One sample of each channel; returns the bands in the lane layout (slot 3 repeats low).
  [[gnu::always_inline]] f32x8 split(float x0, float x1) noexcept {
    const SvfOut4 oa = tick(a, f32x4{x0, x1, x0, x1});
    const SvfOut4 ob = tick(b, __builtin_shufflevector(oa.lp, oa.hp, 0, 1, 4, 5));
    // hi1 takes lo_hp2's high-pass, the all-pass takes lo_lp2's low-pass.
    const f32x4 xc = __builtin_shufflevector(ob.hp, ob.lp, 2, 3, 4, 5);
    const SvfOut4 oc = tick(c, xc);
    const f32x4 ap = xc - 2.0f * c.k * oc.bp;
    const SvfOut4 od = tick(d, __builtin_shufflevector(oc.lp, oc.hp, 0, 1, 4, 5));
    const f32x4 mid_high = __builtin_shufflevector(od.lp, od.hp, 0, 1, 6, 7);
    return __builtin_shufflevector(ap, mid_high, 2, 4, 6, 2, 3, 5, 7, 3);
  }
};

// ---- The kernel -------------------------------------------------------------------------------

// kBands: io0/io1 hold the input channels; they are split, crushed per band and mixed.
// Otherwise io0/io1 hold one band's signal (slot 0) and receive the chain output.
//
// Pass 1 runs sample by sample through everything with state (crossover, detectors); the crush
// and the mixes then run stage by stage over the block, each stage free of loop-carried state.
template <Mode M, bool kBands>
[[gnu::always_inline]] inline void run(Lanes& lanes, Crossover2* xo_state, float* io0, float* io1,
                                       std::uint32_t count, std::uint32_t offset) noexcept {
  // Local copies: the compiler then knows that the audio stores cannot alias the filter states
  // and coefficients, and keeps them in registers instead of reloading them every sample.
  const Lanes l = lanes;
  Crossover2 xo_local;
  if constexpr (kBands) xo_local = *xo_state;
  Crossover2* const xo = &xo_local;
  const Flags f = l.flags;
  const bool all_peak = f.any_peak && !f.any_range && !f.any_fixed;
  const bool all_range = f.any_range && !f.any_peak && !f.any_fixed;
  const bool any_detector = f.any_peak || f.any_range;
  constexpr bool kShared = M == Mode::Mono || M == Mode::Linked;  // one detector (channel 0)

  alignas(32) f32x8 dry[kControlBlock];     // band signals
  alignas(32) f32x8 input[kControlBlock];   // what is crushed: the band (or mid) minus the centre
  alignas(32) f32x8 scale[kControlBlock];   // detector level or fixed gain, drive, sign / drive
  alignas(32) f32x8 centre[kControlBlock];  // range detector centre
  alignas(32) f32x8 value[kControlBlock];   // magnitude, then the shaped curve value

  // ---- Pass 1: crossover and level detection.
  DetectorLanes det{l.env, l.max, l.min};
  if constexpr (kShared) det = {dup_low(det.env), dup_low(det.max), dup_low(det.min)};
  for (std::uint32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(offset + i + 1);
    const float in1 = M == Mode::One ? 0.0f : io1[i];
    f32x8 y;
    if constexpr (kBands) {
      y = xo->split(io0[i], in1);
    } else {
      const float in0 = io0[i];
      y = f32x8{in0, in0, in0, in0, in1, in1, in1, in1};
    }

    f32x8 source = y;
    if constexpr (M == Mode::Mono) {
      source = (y + swap_halves(y)) * 0.5f;
      if (f.any_peak) peak_step(det, abs(source), l, all_peak);
      if (f.any_range) range_step(det, source, l, all_range);
    } else if constexpr (M == Mode::Linked) {
      if (f.any_peak) peak_step(det, abs((y + swap_halves(y)) * 0.5f), l, all_peak);
      if (f.any_range) {
        range_step(det, dup_low(y), l, all_range);
        range_step(det, dup_high(y), l, all_range);
      }
    } else {
      if (f.any_peak) peak_step(det, abs(y), l, all_peak);
      if (f.any_range) range_step(det, y, l, all_range);
    }

    f32x8 s{};
    if (any_detector) {
      f32x8 floor_level;
      if (f.any_range) {
        const f32x8 c = (det.max + det.min) * 0.5f;
        centre[i] = c;
        source = l.range ? source - c : source;
        const f32x8 half_range = vmax((det.max - det.min) * 0.5f, 0.005f);
        floor_level = f.any_peak ? (l.range ? half_range : vmax(det.env, 0.005f)) : half_range;
      } else {
        floor_level = vmax(det.env, 0.005f);
      }
      s = floor_level;  // the reciprocal is taken outside this serial loop
    }
    if (f.any_fixed) {
      const f32x8 gain = l.gain_start + l.gain_step * t;
      s = any_detector ? (l.fixed ? gain : s) : gain;
    }
    dry[i] = y;
    input[i] = source;
    scale[i] = s;
  }
  lanes.env = det.env, lanes.max = det.max, lanes.min = det.min;
  if constexpr (kBands) *xo_state = xo_local;

  // ---- The crush, stage by stage.
  if (any_detector) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const f32x8 detected = 1.0f / scale[i];
      scale[i] = f.any_fixed ? (l.fixed ? scale[i] : detected) : detected;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) value[i] = drive_magnitude(input[i], scale[i]);
  if (f.power) {
    for (std::uint32_t i = 0; i < count; ++i) value[i] = power(value[i], l.inv_gamma);
  }
  for (std::uint32_t i = 0; i < count; ++i) value[i] = quantise_curve(input[i], value[i], l);
  if (f.power) {
    for (std::uint32_t i = 0; i < count; ++i) value[i] = power(value[i], l.gamma);
  }

  // ---- The chain's wet/dry mix, then the band mix.
  for (std::uint32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(offset + i + 1);
    const f32x8 y = dry[i];
    f32x8 wet = crushed(input[i], scale[i], value[i]);
    if (f.any_range) wet = l.range ? wet + centre[i] : wet;
    const f32x8 w = l.mix_start + l.mix_step * t;
    const f32x8 out = y * (1.0f - w) + wet * w;

    if constexpr (kBands) {
      const f32x8 solo = l.solo_start + l.solo_step * t;
      const f32x8 level = l.level_start + l.level_step * t;
      const f32x8 on = l.on_start + l.on_step * t;
      const f32x8 dry_sum = band_sum(solo * y);
      const f32x8 wet_sum = band_sum((solo * level) * (y + on * (out - y)));
      const float mix = l.mix_all_start + l.mix_all_step * t;
      const f32x8 mixed = dry_sum + mix * (wet_sum - dry_sum);
      io0[i] = mixed[0];
      if constexpr (M != Mode::One) io1[i] = mixed[kSlots];
    } else {
      io0[i] = out[0];
      if constexpr (M != Mode::One) io1[i] = out[kSlots];
    }
  }
}

template <bool kBands>
[[gnu::always_inline]] inline void run_mode(Mode mode, Lanes& l, Crossover2* xo, float* io0, float* io1,
                                            std::uint32_t count, std::uint32_t offset) noexcept {
  switch (mode) {
    case Mode::One: return run<Mode::One, kBands>(l, xo, io0, io1, count, offset);
    case Mode::Mono: return run<Mode::Mono, kBands>(l, xo, io0, io1, count, offset);
    case Mode::Separate: return run<Mode::Separate, kBands>(l, xo, io0, io1, count, offset);
    case Mode::Linked: return run<Mode::Linked, kBands>(l, xo, io0, io1, count, offset);
  }
}

using Kernel = void (*)(bool, Mode, Lanes&, Crossover2*, float*, float*, std::uint32_t, std::uint32_t) noexcept;

void run_sse2(bool bands, Mode mode, Lanes& l, Crossover2* xo, float* io0, float* io1, std::uint32_t count,
              std::uint32_t offset) noexcept {
  if (bands) {
    run_mode<true>(mode, l, xo, io0, io1, count, offset);
  } else {
    run_mode<false>(mode, l, xo, io0, io1, count, offset);
  }
}

[[gnu::target("avx2")]] void run_avx2(bool bands, Mode mode, Lanes& l, Crossover2* xo, float* io0, float* io1,
                                      std::uint32_t count, std::uint32_t offset) noexcept {
  if (bands) {
    run_mode<true>(mode, l, xo, io0, io1, count, offset);
  } else {
    run_mode<false>(mode, l, xo, io0, io1, count, offset);
  }
}

// The same 8-lane code; AVX-512 adds 32 vector registers (no spills in the serial pass) and
// mask registers for the selects.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] void run_avx512(bool bands, Mode mode, Lanes& l,
                                                                       Crossover2* xo, float* io0, float* io1,
                                                                       std::uint32_t count,
                                                                       std::uint32_t offset) noexcept {
  if (bands) {
    run_mode<true>(mode, l, xo, io0, io1, count, offset);
  } else {
    run_mode<false>(mode, l, xo, io0, io1, count, offset);
  }
}

bool cpu_has(Isa isa) noexcept {
  __builtin_cpu_init();
  switch (isa) {
    case Isa::Sse2: return true;
    case Isa::Avx2: return __builtin_cpu_supports("avx2");
    case Isa::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

Isa best_isa() noexcept {
  Isa best = cpu_has(Isa::Avx512) ? Isa::Avx512 : cpu_has(Isa::Avx2) ? Isa::Avx2 : Isa::Sse2;
  if (const char* name = std::getenv("QOR_FREE_DSP_ISA")) {
    const std::string_view n = name;
    const Isa wanted = n == "avx512" ? Isa::Avx512 : n == "avx2" ? Isa::Avx2 : Isa::Sse2;
    if (cpu_has(wanted)) best = wanted;
  }
  return best;
}

const Isa kBestIsa = best_isa();
// Relaxed: written only by tests between runs, read by the kernels; no data is published.
std::atomic<Isa> g_isa{kBestIsa};

void dispatch(bool bands, Mode mode, Lanes& l, Crossover2* xo, float* io0, float* io1, std::uint32_t count,
              std::uint32_t offset) noexcept {
  static constexpr Kernel kKernels[] = {run_sse2, run_avx2, run_avx512};
  kKernels[static_cast<int>(g_isa.load(std::memory_order_relaxed))](bands, mode, l, xo, io0, io1, count, offset);
}

Mode mode_of(StereoMode m) noexcept {
  switch (m) {
    case StereoMode::Mono: return Mode::Mono;
    case StereoMode::Separate: return Mode::Separate;
    case StereoMode::Linked: break;
  }
  return Mode::Linked;
}

}  // namespace

bool is_supported(Isa isa) noexcept { return cpu_has(isa); }

Isa active_isa() noexcept { return g_isa.load(std::memory_order_relaxed); }

void force_isa(std::optional<Isa> isa) noexcept { g_isa.store(isa.value_or(kBestIsa), std::memory_order_relaxed); }

void run_chain(Chain& chain, float* left, float* right, std::uint32_t count, std::uint32_t offset) noexcept {
  if (count == 0) return;
  Lanes lanes{};  // the band-mix fields stay unused here
  Chain* const chains[] = {&chain};
  fill_lanes(lanes, chains);
  const Mode mode = right == nullptr ? Mode::One : mode_of(chain.stereo_mode());
  dispatch(false, mode, lanes, nullptr, left, right, count, offset);
  store_detectors(lanes, chains, mode);
}

void run_bands(ThreeBand& xo0, ThreeBand* xo1, std::span<Chain, 3> chains, const std::array<BandGains, 3>& gains,
               Ramp mix, float* ch0, float* ch1, std::uint32_t count, std::uint32_t offset) noexcept {
  if (count == 0) return;
  Lanes lanes;
  Chain* const list[] = {&chains[0], &chains[1], &chains[2]};
  fill_lanes(lanes, list);
  for (int k = 0; k < kSlots; ++k) {
    const BandGains& g = gains[static_cast<std::size_t>(k < 3 ? k : 0)];
    for (int i : {k, k + kSlots}) {
      lanes.solo_start[i] = g.solo.start, lanes.solo_step[i] = g.solo.step;
      lanes.level_start[i] = g.level.start, lanes.level_step[i] = g.level.step;
      lanes.on_start[i] = g.on.start, lanes.on_step[i] = g.on.step;
    }
  }
  lanes.mix_all_start = mix.start, lanes.mix_all_step = mix.step;

  const Mode mode = ch1 == nullptr ? Mode::One : mode_of(chains[0].stereo_mode());
  Crossover2 xo;
  xo.load(xo0, ch1 == nullptr ? xo0 : *xo1);
  dispatch(true, mode, lanes, &xo, ch0, ch1, count, offset);
  xo.store(xo0, 0);
  if (ch1 != nullptr) xo.store(*xo1, 1);
  store_detectors(lanes, list, mode);
}

}  // namespace qor_free_dsp::detail
