// Vector kernels of the crush chain and of the fused three-band crusher. Each lane performs
// exactly the scalar operations of ThreeBand::split, the chain's detectors, Prepared::crush and
// the band mix, in the same order, so the results are bit for bit those of the scalar forms.
// Compiled three times from one template, for SSE2 and (target attributes) AVX2 and AVX-512,
// the widest the CPU supports chosen at load time. Audio thread.
//
// A block runs in two passes. The serial pass carries everything with state from sample to
// sample (crossover, level detectors) and writes one row per sample: band signals and detector
// values, band k of channel c in lane k + 4c. Its speed is set by latency, not by arithmetic:
// the detectors' recursion, and the crossover's four sections in a row, which AVX-512 runs as a
// skewed pipeline in one 16-lane vector. The rows are then transposed into one column per band
// and channel, and the stateless rest (crush curve, chain mix, band mix) runs down the columns,
// W consecutive samples per vector (8, or 16 with AVX-512). Every lane does useful work there,
// and as a vector holds a single band its settings are scalars: work a band does not need (a
// power of exactly 1, a second quantiser for whole bit depths, a detector it does not use) is
// skipped for that band alone.
#include "kernels.hpp"

#include <array>
#include <atomic>
#include <cpuid.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <initializer_list>
#include <new>
#include <string_view>
#include <type_traits>

#include "fast_pow.hpp"
#include "simd.hpp"

namespace qor_free_dsp::detail {

struct ChainAccess {
  static std::array<Detector, 2>& detectors(Chain& c) noexcept { return c.detectors_; }
};

namespace {

// ---- Crossover, both channels at once -------------------------------------------------------

// Four sections side by side: lanes 0, 1 are one section of channels 0, 1; lanes 2, 3 another.
struct Svf4 {
  f32x4 k, a1, a2, a3, ic1, ic2;
};

struct SvfOut4 {
  f32x4 lp, hp, bp;
};

// The coefficients from `co`, the states of `s` (often the same sections).
[[gnu::always_inline]] inline SvfOut4 tick(const Svf4& co, Svf4& s, f32x4 x) noexcept {
  const f32x4 v = x - s.ic2;
  const f32x4 bp = co.a1 * s.ic1 + co.a2 * v;
  const f32x4 lp = s.ic2 + co.a2 * s.ic1 + co.a3 * v;
  s.ic1 = 2.0f * bp - s.ic1;
  s.ic2 = 2.0f * lp - s.ic2;
  return {lp, x - co.k * bp - lp, bp};
}

// The coefficients of four sections side by side (the states are loaded in pairs, below).
[[gnu::always_inline]] inline Svf4 gather_coefficients(const Svf& a, const Svf& b, const Svf& c, const Svf& d) noexcept {
  return {f32x4{a.k, b.k, c.k, d.k}, f32x4{a.a1, b.a1, c.a1, d.a1}, f32x4{a.a2, b.a2, c.a2, d.a2},
          f32x4{a.a3, b.a3, c.a3, d.a3}, f32x4{}, f32x4{}};
}

// The (ic1, ic2) pairs of two sections side by side: {s0.ic1, s0.ic2, s1.ic1, s1.ic2}.
[[gnu::always_inline]] inline f32x4 pair_of(const Svf& s0, const Svf& s1) noexcept {
  static_assert(offsetof(Svf, ic2) == offsetof(Svf, ic1) + sizeof(float));
  float p[4];
  __builtin_memcpy(p, &s0.ic1, 2 * sizeof(float));
  __builtin_memcpy(p + 2, &s1.ic1, 2 * sizeof(float));
  f32x4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The seven sections of ThreeBand in four dependent stages:
//   A: lo1            B: lo_lp2 | lo_hp2     C: hi1 | low_allpass     D: hi_lp2 | hi_hp2
struct Crossover2 {
  Svf4 a, b, c, d;

  // The coefficients, gathered lane by lane, and the filter states: each section's (ic1, ic2)
  // pair is one 8-byte load, and two shuffles per stage sort four pairs into the ic1 and ic2
  // vectors. The short-stretch rows keep the coefficients in their block and load the states
  // on every call.
  enum class Load { All, Coefficients, States };
  [[gnu::always_inline]] void load(const ThreeBand& x0, const ThreeBand& x1, Load what = Load::All) noexcept {
    const auto stage = [what](Svf4& v, const Svf& s0, const Svf& s1, const Svf& s2, const Svf& s3) {
      if (what != Load::States) v = gather_coefficients(s0, s1, s2, s3);
      if (what == Load::Coefficients) return;
      const f32x4 p01 = pair_of(s0, s1), p23 = pair_of(s2, s3);
      v.ic1 = __builtin_shufflevector(p01, p23, 0, 2, 4, 6);
      v.ic2 = __builtin_shufflevector(p01, p23, 1, 3, 5, 7);
    };
    stage(a, x0.lo1, x1.lo1, x0.lo1, x1.lo1);
    stage(b, x0.lo_lp2, x1.lo_lp2, x0.lo_hp2, x1.lo_hp2);
    stage(c, x0.hi1, x1.hi1, x0.low_allpass, x1.low_allpass);
    stage(d, x0.hi_lp2, x1.hi_lp2, x0.hi_hp2, x1.hi_hp2);
  }

  // Each section's (ic1, ic2) back as one 8-byte store.
  [[gnu::always_inline]] void store(ThreeBand& x, int ch) const noexcept {
    const auto pairs = [](const Svf4& v) {
      return std::array<f32x4, 2>{__builtin_shufflevector(v.ic1, v.ic2, 0, 4, 1, 5),
                                  __builtin_shufflevector(v.ic1, v.ic2, 2, 6, 3, 7)};
    };
    const auto put = [](Svf& to, const f32x4& p, int lane) {
      static_assert(offsetof(Svf, ic2) == offsetof(Svf, ic1) + sizeof(float));
      __builtin_memcpy(&to.ic1, reinterpret_cast<const float*>(&p) + 2 * lane, 2 * sizeof(float));
    };
    const auto pa = pairs(a), pb = pairs(b), pc = pairs(c), pd = pairs(d);
    put(x.lo1, pa[0], ch);
    put(x.lo_lp2, pb[0], ch), put(x.lo_hp2, pb[1], ch);
    put(x.hi1, pc[0], ch), put(x.low_allpass, pc[1], ch);
    put(x.hi_lp2, pd[0], ch), put(x.hi_hp2, pd[1], ch);
  }

  static constexpr bool kSkewed = false;

  // One sample of each channel; returns the bands in the lane layout (slot 3 repeats low). The
  // coefficients come from `co`: this crossover's own, or (the short-stretch rows) the block's
  // read in place, as copying them costs about as much as the sample's crossover.
  [[gnu::always_inline]] f32x8 split(float x0, float x1) noexcept { return split(x0, x1, *this); }
  [[gnu::always_inline]] f32x8 split(float x0, float x1, const Crossover2& co) noexcept {
    const SvfOut4 oa = tick(co.a, a, f32x4{x0, x1, x0, x1});
    const SvfOut4 ob = tick(co.b, b, __builtin_shufflevector(oa.lp, oa.hp, 0, 1, 4, 5));
    // hi1 takes lo_hp2's high-pass, the all-pass takes lo_lp2's low-pass.
    const f32x4 xc = __builtin_shufflevector(ob.hp, ob.lp, 2, 3, 4, 5);
    const SvfOut4 oc = tick(co.c, c, xc);
    const f32x4 ap = xc - 2.0f * co.c.k * oc.bp;
    const SvfOut4 od = tick(co.d, d, __builtin_shufflevector(oc.lp, oc.hp, 0, 1, 4, 5));
    const f32x4 mid_high = __builtin_shufflevector(od.lp, od.hp, 0, 1, 6, 7);
    return __builtin_shufflevector(ap, mid_high, 2, 4, 6, 2, 3, 5, 7, 3);
  }
};

// The same seven sections of both channels as a skewed pipeline in one 16-lane vector: tick n
// advances stage A (lo1) by sample n, B (lo_lp2 | lo_hp2) by n - kSkew, C (hi1 | low_allpass)
// by n - 2 kSkew and D (hi_lp2 | hi_hp2) by n - 3 kSkew. One section tick per sample instead of
// four; and as a stage's output is needed only kSkew ticks later, the chains of consecutive
// ticks (through the high-pass, the routing shuffle and the next stage) overlap, leaving the
// sections' own state recursion as the limit.
// Lanes, channel 0 then 1: 0-1 lo1, 2-3 lo_lp2, 4-5 lo_hp2, 6-7 hi1, 8-9 low_allpass,
// 10-11 hi_lp2, 12-13 hi_hp2; 14-15 idle (zero state and input, so they stay zero).
struct Crossover16 {
  static constexpr bool kSkewed = true;
  static constexpr std::uint32_t kSkew = 2;
  // Tick n yields the bands of sample n - kDelay.
  static constexpr std::uint32_t kDelay = 3 * kSkew;

  f32x16 k, two_k, a1, a2, a3, ic1, ic2;
  f32x16 next[kSkew];      // inputs of the coming ticks (lanes 2..13), oldest first
  f32x16 all_pass[kSkew];  // all-pass outputs of the last ticks, oldest first

  // One field of every section in the lane layout; idle lanes take `idle`. Built in registers
  // (lane-by-lane stores would keep the first tick waiting for them to reach the cache).
  template <float Svf::*F>
  [[gnu::always_inline]] static f32x16 lanes(const ThreeBand& x0, const ThreeBand& x1, float idle) noexcept {
    return f32x16{x0.lo1.*F,    x1.lo1.*F,    x0.lo_lp2.*F,      x1.lo_lp2.*F,      x0.lo_hp2.*F, x1.lo_hp2.*F,
                  x0.hi1.*F,    x1.hi1.*F,    x0.low_allpass.*F, x1.low_allpass.*F, x0.hi_lp2.*F, x1.hi_lp2.*F,
                  x0.hi_hp2.*F, x1.hi_hp2.*F, idle,              idle};
  }

  [[gnu::always_inline]] void load(const ThreeBand& x0, const ThreeBand& x1) noexcept {
    // Idle lanes take lo1's coefficients (finite) and a zero state.
    k = lanes<&Svf::k>(x0, x1, x0.lo1.k);
    two_k = 2.0f * k;
    a1 = lanes<&Svf::a1>(x0, x1, x0.lo1.a1);
    a2 = lanes<&Svf::a2>(x0, x1, x0.lo1.a2);
    a3 = lanes<&Svf::a3>(x0, x1, x0.lo1.a3);
    ic1 = lanes<&Svf::ic1>(x0, x1, 0.0f);
    ic2 = lanes<&Svf::ic2>(x0, x1, 0.0f);
    for (std::uint32_t i = 0; i < kSkew; ++i) next[i] = all_pass[i] = f32x16{};
  }

  [[gnu::always_inline]] void store(ThreeBand& x, int ch) const noexcept {
    static_assert(offsetof(Svf, ic2) == offsetof(Svf, ic1) + sizeof(float));
    Svf* const sections[] = {&x.lo1, &x.lo_lp2, &x.lo_hp2, &x.hi1, &x.low_allpass, &x.hi_lp2, &x.hi_hp2};
    // (ic1, ic2) of each section side by side, stored 8 bytes at a time through a general
    // register: as plain float stores the compiler makes them scatter instructions, which cost
    // more than the rest of a block's bookkeeping.
    alignas(64) float pairs[32];
    const f32x16 low = __builtin_shufflevector(ic1, ic2, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const f32x16 high = __builtin_shufflevector(ic1, ic2, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    __builtin_memcpy(pairs, &low, sizeof low);
    __builtin_memcpy(pairs + 16, &high, sizeof high);
    for (int s = 0; s < 7; ++s) {
      std::uint64_t pair;
      __builtin_memcpy(&pair, pairs + 2 * (2 * s + ch), sizeof pair);
      asm("" : "+r"(pair));  // opaque to the vectoriser
      __builtin_memcpy(&sections[s]->ic1, &pair, sizeof pair);
    }
  }

  // Tick n of a block of `count` samples; in0, in1 are sample n (0 once n >= count). With
  // kMasked, lanes whose stage has no sample in this tick (filling at the start of a block,
  // draining at the end) keep their state. Returns the row of sample n - kDelay (valid once
  // n >= kDelay).
  template <bool kMasked>
  [[gnu::always_inline]] f32x8 tick(float in0, float in1, std::uint32_t n, std::uint32_t count) noexcept {
    // Broadcasts and two blends: the samples keep their exact bits (-0 included), and nothing
    // goes through memory on the way from one tick to the next.
    const f32x16 all0 = {in0, in0, in0, in0, in0, in0, in0, in0, in0, in0, in0, in0, in0, in0, in0, in0};
    const f32x16 all1 = {in1, in1, in1, in1, in1, in1, in1, in1, in1, in1, in1, in1, in1, in1, in1, in1};
    const f32x16 x0 = __builtin_shufflevector(all0, next[0], 0, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const f32x16 x = __builtin_shufflevector(x0, all1, 0, 17, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const f32x16 v = x - ic2;
    const f32x16 bp = a1 * ic1 + a2 * v;
    const f32x16 lp = ic2 + a2 * ic1 + a3 * v;
    const f32x16 new_ic1 = 2.0f * bp - ic1;
    const f32x16 new_ic2 = 2.0f * lp - ic2;
    if constexpr (kMasked) {
      // The lane of stage s holds sample n - kSkew s: in the block when 0 <= n - kSkew s < count.
      constexpr std::uint32_t S = kSkew;
      const u32x16 lag = {0, 0, S, S, S, S, 2 * S, 2 * S, 2 * S, 2 * S, 3 * S, 3 * S, 3 * S, 3 * S, 0, 0};
      const auto active = (n - lag) < count;
      ic1 = active ? new_ic1 : ic1;
      ic2 = active ? new_ic2 : ic2;
    } else {
      ic1 = new_ic1;
      ic2 = new_ic2;
    }
    const f32x16 hp = x - k * bp - lp;
    const f32x16 ap = x - two_k * bp;
    for (std::uint32_t i = 0; i + 1 < kSkew; ++i) next[i] = next[i + 1];
    // Low-pass into lo_lp2, the all-pass and hi_lp2; high-pass into lo_hp2, hi1 and hi_hp2.
    next[kSkew - 1] = __builtin_shufflevector(lp, hp, 0, 1, 0, 1, 16, 17, 20, 21, 2, 3, 6, 7, 22, 23, 14, 15);
    // Sample n - kDelay: mid and high from this tick's stage D, low from the all-pass kSkew
    // ticks ago.
    const f32x16 mid_high =
        __builtin_shufflevector(lp, hp, 10, 28, 11, 29, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const f32x8 row = __builtin_shufflevector(all_pass[0], mid_high, 8, 16, 17, 8, 9, 18, 19, 9);
    for (std::uint32_t i = 0; i + 1 < kSkew; ++i) all_pass[i] = all_pass[i + 1];
    all_pass[kSkew - 1] = ap;
    return row;
  }
};

// Lane layout of the serial pass's 8-wide vectors: band slot k (0..3) of channel c sits in lane
// k + 4c. A chain run on its own uses slot 0; the three-band crusher uses slots 0..2. Unused slots
// carry a copy of slot 0 and are never written back.
constexpr int kSlots = 4;

enum class Mode { One, Mono, Separate, Linked };

// How a band finds the drive of its crush.
enum class Drive : std::uint8_t { Fixed, Peak, Range };

// One band's crush settings for a block, the same for every lane of a column vector.
struct BandCurve {
  float inv_gamma = 1.0f, gamma = 1.0f, levels_lo = 1.0f, levels_hi = 1.0f, frac = 0.0f;
  float two_h = 2.0f, two_h_half = 1.0f;  // 2 h and 2 (h - 0.5) of the quantiser blend
  bool bend = false;        // inv_gamma != 1 (a power of exactly 1 is the identity)
  bool unbend = false;      // gamma != 1
  bool has_frac = false;    // fractional bit depth: a second quantiser
  bool round_only = true;   // hardness 1: the smoothstep blend reduces to the step
  bool soft_low = false;    // hardness < 0.5
  bool symmetric = false;
  Drive drive = Drive::Fixed;
  Ramp gain, mix;
};

// Detector coefficients and states of the serial pass, in the lane layout.
struct alignas(32) DetectorLanes {
  f32x8 attack, one_minus_attack, release, range_release;  // set when a band follows its level
  i32x8 peak, range;  // all ones where the band uses that detector
  f32x8 env, max, min;
  bool any_peak = false;
  bool any_range = false;
  bool any_fixed = false;
};

// The band settings of the short-stretch path, lane k + 4c holding band k's (see run_rows).
struct LaneCurves {
  f32x8 inv_gamma, gamma, levels_lo, levels_hi, frac, two_h, two_h_half;
  f32x8 gain_start, gain_step, mix_start, mix_step;
  f32x8 solo_start, solo_step, level_start, level_step, on_start, on_step;
  i32x8 bend, unbend, has_frac, round_only, soft_low, symmetric, peak, range;
  bool any_bend = false, any_unbend = false, any_frac = false, any_blend = false;
  bool any_symmetric = false, any_asymmetric = false;
  // Where every band agrees, a row takes that band's way without a per-lane select: each select
  // left out is a cycle off the row's chain, which is what a one-sample stretch waits for.
  bool all_bend = true, all_unbend = true, all_frac = true, all_hard = true, all_soft = true;
};

// Everything a kernel needs about one block besides the audio and the crossover.
struct Block {
  DetectorLanes det;
  BandCurve curve[3];
  BandGains gains[3];  // three-band crusher only
  Ramp mix;            // three-band crusher only
  LaneCurves lanes;    // the short-stretch path's, built when it first runs (lanes_ready)
  // The short-stretch path's crossover coefficients, and what both channels' crossovers had
  // applied when they were loaded (the coefficients follow from it alone).
  Crossover2 xo;
  ThreeBand::Applied xo_applied[2][3];
  bool lanes_ready = false;
  bool xo_ready = false;
  Mode mode = Mode::Linked;  // the lane layout the detector states were last left in
};

BandCurve curve_of(const Chain& c) noexcept {
  const Prepared& p = c.prepared();
  BandCurve b;
  b.inv_gamma = p.inv_gamma;
  b.gamma = p.gamma;
  b.levels_lo = p.levels_lo;
  b.levels_hi = p.levels_hi;
  b.frac = p.frac;
  b.two_h = 2.0f * p.hardness;
  b.two_h_half = 2.0f * (p.hardness - 0.5f);
  b.bend = p.inv_gamma != 1.0f;
  b.unbend = p.gamma != 1.0f;
  b.has_frac = p.frac != 0.0f;
  b.round_only = p.hardness == 1.0f;
  b.soft_low = p.hardness < 0.5f;
  b.symmetric = p.symmetric != 0;
  b.drive = !c.auto_gain() ? Drive::Fixed : c.detect_range() ? Drive::Range : Drive::Peak;
  b.gain = c.gain_ramp();
  b.mix = c.mix_ramp();
  return b;
}

// One detector field in the lane layout, slots beyond the chains repeating chain 0. Built in
// registers and stored whole: the kernel reads each field as one vector, and a vector load
// cannot be forwarded from lane-by-lane stores (it would wait for them to reach the cache,
// right at the start of the detectors' critical chain).
template <class Field>
[[gnu::always_inline]] inline f32x8 detector_lanes(std::span<Chain* const> chains, Field field) noexcept {
  const Chain& c0 = *chains[0];
  const Chain& c1 = *chains[chains.size() > 1 ? 1 : 0];
  const Chain& c2 = *chains[chains.size() > 2 ? 2 : 0];
  const Detector* const d[3][2] = {{&c0.detector(0), &c0.detector(1)},
                                   {&c1.detector(0), &c1.detector(1)},
                                   {&c2.detector(0), &c2.detector(1)}};
  return f32x8{field(*d[0][0]), field(*d[1][0]), field(*d[2][0]), field(*d[0][0]),
               field(*d[0][1]), field(*d[1][1]), field(*d[2][1]), field(*d[0][1])};
}

// Curves of the chains; detector lanes when some band follows its level (zero states else).
void fill_block(Block& b, std::span<Chain* const> chains) noexcept {
  DetectorLanes& l = b.det;
  l.any_peak = l.any_range = l.any_fixed = false;
  for (std::size_t k = 0; k < chains.size(); ++k) {
    b.curve[k] = curve_of(*chains[k]);
    l.any_fixed = l.any_fixed || b.curve[k].drive == Drive::Fixed;
    l.any_peak = l.any_peak || b.curve[k].drive == Drive::Peak;
    l.any_range = l.any_range || b.curve[k].drive == Drive::Range;
  }
  if (!l.any_peak && !l.any_range) {
    l.attack = l.one_minus_attack = l.release = l.range_release = l.env = l.max = l.min = f32x8{};
    l.peak = l.range = i32x8{};
    return;
  }
  l.attack = detector_lanes(chains, [](const Detector& d) noexcept { return d.attack; });
  l.one_minus_attack = 1.0f - l.attack;
  l.release = detector_lanes(chains, [](const Detector& d) noexcept { return d.release; });
  l.range_release = detector_lanes(chains, [](const Detector& d) noexcept { return d.range_release; });
  l.env = detector_lanes(chains, [](const Detector& d) noexcept { return d.env; });
  l.max = detector_lanes(chains, [](const Detector& d) noexcept { return d.max; });
  l.min = detector_lanes(chains, [](const Detector& d) noexcept { return d.min; });
  const auto kind = [&](std::size_t k) noexcept { return b.curve[k < chains.size() ? k : 0].drive; };
  const i32x8 slot_peak = {kind(0) == Drive::Peak ? -1 : 0, kind(1) == Drive::Peak ? -1 : 0,
                           kind(2) == Drive::Peak ? -1 : 0, kind(0) == Drive::Peak ? -1 : 0};
  const i32x8 slot_range = {kind(0) == Drive::Range ? -1 : 0, kind(1) == Drive::Range ? -1 : 0,
                            kind(2) == Drive::Range ? -1 : 0, kind(0) == Drive::Range ? -1 : 0};
  l.peak = __builtin_shufflevector(slot_peak, slot_peak, 0, 1, 2, 3, 0, 1, 2, 3);
  l.range = __builtin_shufflevector(slot_range, slot_range, 0, 1, 2, 3, 0, 1, 2, 3);
}

void store_detectors(const Block& b, std::span<Chain* const> chains, Mode mode) noexcept {
  const DetectorLanes& l = b.det;
  if (!l.any_peak && !l.any_range) return;
  // Only the kinds that ran have moved (the others' lanes still hold the chains' own values).
  for (std::size_t k = 0; k < chains.size(); ++k) {
    std::array<Detector, 2>& d = ChainAccess::detectors(*chains[k]);
    const int i = static_cast<int>(k);
    if (l.any_peak) {
      d[0].env = l.env[i];
      if (mode == Mode::Separate) d[1].env = l.env[i + kSlots];
    }
    if (l.any_range) {
      d[0].max = l.max[i], d[0].min = l.min[i];
      if (mode == Mode::Separate) d[1].max = l.max[i + kSlots], d[1].min = l.min[i + kSlots];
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

template <class V>
[[gnu::always_inline]] inline V abs(V v) noexcept {
  return from_bits(to_bits(v) & 0x7fffffff);
}
// v with its sign flipped where `sign` has the sign bit set (exactly v * -1 there).
template <class V, class I>
[[gnu::always_inline]] inline V flip(V v, I sign) noexcept {
  return from_bits(to_bits(v) ^ sign);
}
template <class V>
[[gnu::always_inline]] inline V vmax(V v, float c) noexcept {
  return v > c ? v : V{} + c;
}
template <class V>
[[gnu::always_inline]] inline V vmin(V v, float c) noexcept {
  return v < c ? v : V{} + c;
}

// ---- The power with AVX-512 ------------------------------------------------------------------

// The AVX-512 kernels' target, and the instructions pow01_avx512 needs. The masked forms with
// every lane set: the unmasked ones trip a false uninitialised warning in GCC 12.
#define QOR_AVX512 gnu::target("avx512f,avx512vl,avx512dq,avx512bw")
struct Avx512Ops16 {
  using V = f32x16;
  using M = __mmask16;
  static constexpr M kAll = 0xffff;
  [[gnu::always_inline, QOR_AVX512]] static V getexp(V x) noexcept { return V(_mm512_maskz_getexp_ps(kAll, __m512(x))); }
  [[gnu::always_inline, QOR_AVX512]] static V getmant(V x) noexcept {
    return V(_mm512_maskz_getmant_ps(kAll, __m512(x), _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero));
  }
  [[gnu::always_inline, QOR_AVX512]] static V scalef(V x, V y) noexcept {
    return V(_mm512_maskz_scalef_ps(kAll, __m512(x), __m512(y)));
  }
  [[gnu::always_inline, QOR_AVX512]] static M ge(V x, float c) noexcept {
    return _mm512_cmp_ps_mask(__m512(x), _mm512_set1_ps(c), _CMP_GE_OQ);
  }
  [[gnu::always_inline, QOR_AVX512]] static M gt(V x, float c) noexcept {
    return _mm512_cmp_ps_mask(__m512(x), _mm512_set1_ps(c), _CMP_GT_OQ);
  }
  [[gnu::always_inline, QOR_AVX512]] static M eq(V x, float c) noexcept {
    return _mm512_cmp_ps_mask(__m512(x), _mm512_set1_ps(c), _CMP_EQ_OQ);
  }
  [[gnu::always_inline, QOR_AVX512]] static V mul_or_zero(M m, V x, V y) noexcept {
    return V(_mm512_maskz_mul_ps(m, __m512(x), __m512(y)));
  }
  [[gnu::always_inline, QOR_AVX512]] static V put(V x, M m, float c) noexcept {
    return V(_mm512_mask_mov_ps(__m512(x), m, _mm512_set1_ps(c)));
  }
};

// pow01 for the AVX-512 kernels: the same arithmetic, with three of AVX-512's exact operations
// in place of bit manipulation. vgetexp and vgetmant give x's exponent and significand directly
// (subnormals included, where pow01 first scales them up), and vscalef makes 2^whole; the selects
// at the end become masks. The power is the costliest single step of a heavily set band, and
// this form has about a fifth fewer operations. Bit for bit pow01: every value it computes is the
// same, and lanes outside pow01's finite path are masked the same way.
template <class Ops, class V = typename Ops::V>
[[gnu::always_inline, QOR_AVX512]] inline V pow01_avx512(V x, V e) noexcept {
  const V kf = Ops::getexp(x);
  const V m = Ops::getmant(x);
  // The eighth of the octave is m's top three fraction bits; the lookup reads only the index's
  // low bits (and the 16-lane table repeats at j + 8), so no mask is needed.
  const auto j = to_bits(m) >> 20;
  V whole, p;
  pow01_parts(m, j, kf, e, whole, p);
  // 2^whole is a normal float wherever it is used (whole >= -126), so p times it is pow01's
  // product; lanes with whole < -126, x <= 0 or NaN give 0, x == 1 gives 1.
  const V two_n = Ops::scalef(V{} + 1.0f, whole);
  const V result = Ops::mul_or_zero(Ops::ge(whole, -126.0f) & Ops::gt(x, 0.0f), p, two_n);
  return Ops::put(result, Ops::eq(x, 1.0f), 1.0f);
}

// The power of `count` column vectors. Not inlined: the kernels' shared templates compile for
// every instruction set, and only a call may cross into code built for AVX-512 alone (once per
// band and block).
[[QOR_AVX512]] void pow_columns_avx512(f32x16* values, int count, float exponent) noexcept {
  const f32x16 e = f32x16{} + exponent;
  for (int i = 0; i < count; ++i) values[i] = pow01_avx512<Avx512Ops16>(values[i], e);
}

// What the short-stretch rows do differently per instruction set. The power and a quantiser's
// whole part (of p in [0, 2^16], so truncation gives the same float as through an integer): the
// portable forms; with AVX one rounding instead of two conversions, a few cycles off the row's
// chain; with AVX-512 also the power on the low half of a column-wide vector (the upper lanes are
// 0, whose power is 0). Those are not marked always_inline (the shared row template compiles for
// every instruction set); their row kernels flatten them in. kStoreFirst: the states are stored
// back before the last sample's crush rather than after it (with SSE2's 16 registers the earlier
// stores cost more in spills than they save).
struct RowOps {
  [[gnu::always_inline]] static f32x8 pow(f32x8 x, f32x8 e) noexcept { return pow01(x, e); }
  [[gnu::always_inline]] static f32x8 whole(f32x8 p) noexcept { return to_float(to_int(p)); }
  static constexpr bool kStoreFirst = false;
};
struct RowOpsAvx2 : RowOps {
  static constexpr bool kStoreFirst = true;
  [[gnu::target("avx2")]] static f32x8 whole(f32x8 p) noexcept {
    return f32x8(_mm256_round_ps(__m256(p), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
  }
};
struct RowOpsAvx512 : RowOpsAvx2 {
  // (No helper lambda for the widening: a lambda does not take the function's target, and
  // unoptimised builds would call it with another vector calling convention.)
  [[QOR_AVX512]] static f32x8 pow(f32x8 x, f32x8 e) noexcept {
    const f32x16 wide_x = __builtin_shufflevector(x, f32x8{}, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const f32x16 wide_e = __builtin_shufflevector(e, f32x8{}, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const f32x16 p = pow01_avx512<Avx512Ops16>(wide_x, wide_e);
    return __builtin_shufflevector(p, p, 0, 1, 2, 3, 4, 5, 6, 7);
  }
};

// The power of one band's `count` columns: in the AVX-512 form where the columns are 16 wide.
template <class V>
[[gnu::always_inline]] inline void pow_band(V* values, int count, float exponent) noexcept {
  if constexpr (std::is_same_v<V, f32x16>) {
    pow_columns_avx512(values, count, exponent);
  } else {
    const V e = V{} + exponent;
#pragma GCC unroll 1
    for (int i = 0; i < count; ++i) values[i] = pow01(values[i], e);
  }
}

// ---- Crush, down a column of one band -------------------------------------------------------

// The quantiser's blend of frac in [0, 1) (hardness h): the smoothstep s; for h >= 0.5, s pulled
// toward the step by two_h_half = 2 (h - 0.5); for h < 0.5, frac pulled toward s by two_h = 2 h.
// T is a band's scalar or the lanes' vector.
template <class V>
[[gnu::always_inline]] inline V smoothstep(V frac) noexcept {
  return (3.0f - 2.0f * frac) * (frac * frac);
}
template <class V, class T>
[[gnu::always_inline]] inline V hard_blend(V s, V step, T two_h_half) noexcept {
  return s + (step - s) * two_h_half;
}
template <class V, class T>
[[gnu::always_inline]] inline V soft_blend(V frac, V s, T two_h) noexcept {
  return frac + (s - frac) * two_h;
}

// One quantiser; v >= 0, so truncation is floor.
template <class V>
[[gnu::always_inline]] inline V quantise(V v, float levels, const BandCurve& b) noexcept {
  const V p = v * levels;
  const V n = to_float(to_int(p));
  const V frac = p - n;
  const V step = frac >= 0.5f ? V{} + 1.0f : V{};
  V blended;
  if (b.round_only) {
    // With h = 1, s + (step - s) * 1 is exactly step for every s in [0, 1].
    blended = step;
  } else {
    // The scalar form skips the blend when frac or h is 0; the blend then returns frac itself
    // exactly, so no extra select is needed.
    const V s = smoothstep(frac);
    blended = b.soft_low ? soft_blend(frac, s, b.two_h) : hard_blend(s, step, b.two_h_half);
  }
  return (n + blended) / levels;
}

template <class V>
[[gnu::always_inline]] inline V quantise_both(V v, const BandCurve& b) noexcept {
  V q = quantise(v, b.levels_lo, b);
  if (b.has_frac) q = q + b.frac * (quantise(v, b.levels_hi, b) - q);
  return q;
}

// The crush function in stages, each applied to every column vector of the block before the next,
// so that the long dependency chains of different vectors overlap (one vector's chain through the
// divisions and both powers is several hundred cycles long).

// Stage 1: the clipped, driven magnitude; `scale` becomes sign(x) / max(scale, 1e-6).
template <class V>
[[gnu::always_inline]] inline V drive_magnitude(V x, V& scale) noexcept {
  const V drive = vmax(scale, 1e-6f);
  scale = flip(1.0f / drive, to_bits(x) & kSignBit);  // exactly sign / drive
  return vmin(abs(x) * drive, 1.0f);
}

// Stage 3: quantised magnitude (symmetric) or signed range (asymmetric), clipped at 0 below.
template <class V>
[[gnu::always_inline]] inline V quantise_curve(V x, V f, const BandCurve& b) noexcept {
  V c;
  if (b.symmetric) {
    c = quantise_both(f, b);
  } else {
    const auto sign = to_bits(x) & kSignBit;
    const V u = (flip(f, sign) + 1.0f) * 0.5f;
    const V m = quantise_both(u, b);
    const V k = f / 0.05f;
    const V faded = k * m + (1.0f - k) * u;
    c = flip(2.0f * (f < 0.05f ? faded : m) - 1.0f, sign);
  }
  return c > 0.0f ? c : V{};
}

// Stage 5: sign / drive times the shaped value; 0 and NaN inputs give 0. |x| > 0 is exactly
// "x > 0 or x < 0" in one compare (GCC turns the OR of two 16-lane masks into scalar code).
template <class V>
[[gnu::always_inline]] inline V crushed(V x, V signed_inv_drive, V shaped) noexcept {
  return abs(x) > 0.0f ? signed_inv_drive * shaped : V{};
}

// ---- Detectors, in the serial pass ----------------------------------------------------------

struct DetectorState {
  f32x8 env, max, min;
};

// Where the detectors go when a sample does not move them: the range's decayed bounds and the
// envelope's release, from the states before the sample (so known before it arrives); `stays`
// is all ones in the lanes where the sample left them there.
struct Held {
  f32x8 top, bottom, fall;
  i32x8 stays;
};

[[gnu::always_inline]] inline Held held(const DetectorState& d, const DetectorLanes& l) noexcept {
  const f32x8 mid = (d.max + d.min) * 0.5f;
  return {mid + (d.max - mid) * l.range_release, mid + (d.min - mid) * l.range_release, l.release * d.env,
          i32x8{} - 1};
}

// One envelope step from its held value h (made from d); all ones where the level stayed within
// the envelope.
[[gnu::always_inline]] inline i32x8 peak_step(DetectorState& d, f32x8 level, const DetectorLanes& l, bool all_peak,
                                              const Held& h) noexcept {
  const f32x8 rise = l.one_minus_attack * level + l.attack * d.env;
  const i32x8 rises = d.env < level;
  const f32x8 next = rises ? rise : h.fall;
  d.env = all_peak ? next : (l.peak ? next : d.env);
  return ~rises;
}

// One range step from its held bounds h (made from d); all ones where y lay strictly between
// them.
[[gnu::always_inline]] inline i32x8 range_step(DetectorState& d, f32x8 y, const DetectorLanes& l, bool all_range,
                                               const Held& h) noexcept {
  // A NaN candidate compares false and gives y.
  const i32x8 below_top = h.top > y, above_bottom = h.bottom < y;
  const f32x8 max = below_top ? h.top : y;
  const f32x8 min = above_bottom ? h.bottom : y;
  d.max = all_range ? max : (l.range ? max : d.max);
  d.min = all_range ? min : (l.range ? min : d.min);
  return below_top & above_bottom;
}

// ---- Rows and columns -------------------------------------------------------------------------

// The serial pass's rows and their transposes. Columns hold kControlBlock samples of one lane.
struct alignas(64) Scratch {
  f32x8 band_rows[kControlBlock];    // band signals
  f32x8 level_rows[kControlBlock];   // shared detector: env or max in lanes 0..3, min in 4..7;
                                     // separate detectors: env or max per lane
  f32x8 min_rows[kControlBlock];     // separate range detectors: min per lane
  alignas(64) float band[8][kControlBlock];
  alignas(64) float level[8][kControlBlock];
  alignas(64) float min[8][kControlBlock];
};

// Where the serial pass stores the row of sample i. For 16-wide columns, the rows of each group of
// 16 are interleaved (0, 8, 1, 9, ...) so that one 16-wide load takes rows r and r + 8, the order
// the transpose below starts from.
template <int W>
constexpr std::uint32_t row_slot(std::uint32_t i) noexcept {
  if constexpr (W == 16) {
    return (i & ~15u) | ((i & 7u) << 1) | ((i >> 3) & 1u);
  } else {
    return i;
  }
}

// Stores one vector (unaligned).
template <class V>
[[gnu::always_inline]] inline void put(float* p, V v) noexcept {
  __builtin_memcpy(p, &v, sizeof v);
}

// Transposes the W rows from `at` into W samples of each of the eight columns.
template <int W>
[[gnu::always_inline]] inline void transpose(const f32x8* rows, float (*cols)[kControlBlock], std::uint32_t at) noexcept {
  if constexpr (W == 8) {
    const f32x8* r = rows + at;
    const f32x8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 t4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 t5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 t6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 t7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const f32x8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const f32x8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const f32x8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const f32x8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const f32x8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const f32x8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const f32x8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    put(cols[0] + at, __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11));
    put(cols[1] + at, __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11));
    put(cols[2] + at, __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11));
    put(cols[3] + at, __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11));
    put(cols[4] + at, __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15));
    put(cols[5] + at, __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15));
    put(cols[6] + at, __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15));
    put(cols[7] + at, __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15));
  } else {
    // Element (row r, lane j) starts in vector r mod 8 at position 8 (r div 8) + j; each stage
    // exchanges one bit of the lane index with one bit of the row index between position and
    // vector, so after three stages vector j holds lane j of rows 0..15 in order.
    f32x16 v[8];
    __builtin_memcpy(v, rows + at, sizeof v);
    f32x16 a[8], b[8], c[8];
    for (int m = 0; m < 8; m += 2) {
      a[m] = __builtin_shufflevector(v[m], v[m + 1], 0, 16, 2, 18, 4, 20, 6, 22, 8, 24, 10, 26, 12, 28, 14, 30);
      a[m + 1] = __builtin_shufflevector(v[m], v[m + 1], 1, 17, 3, 19, 5, 21, 7, 23, 9, 25, 11, 27, 13, 29, 15, 31);
    }
    for (int q : {0, 1, 4, 5}) {
      b[q] = __builtin_shufflevector(a[q], a[q + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
      b[q + 2] = __builtin_shufflevector(a[q], a[q + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    }
    for (int q = 0; q < 4; ++q) {
      c[q] = __builtin_shufflevector(b[q], b[q + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
      c[q + 4] = __builtin_shufflevector(b[q], b[q + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    }
    for (int j = 0; j < 8; ++j) put(cols[j] + at, c[j]);
  }
}

// ---- The kernel -------------------------------------------------------------------------------

template <int W>
using FloatW = std::conditional_t<W == 16, f32x16, f32x8>;

template <class V>
[[gnu::always_inline]] inline V load(const float* p) noexcept {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Stores the first n <= W lanes of v.
template <class V>
[[gnu::always_inline]] inline void store(float* p, V v, std::uint32_t n) noexcept {
  constexpr std::uint32_t kW = sizeof(V) / sizeof(float);
  if (n == kW) {
    __builtin_memcpy(p, &v, sizeof v);
  } else {
    for (std::uint32_t i = 0; i < n; ++i) p[i] = v[i];
  }
}

template <class V>
[[gnu::always_inline]] inline V iota() noexcept {
  V v;
  for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(float)); ++i) v[i] = static_cast<float>(i);
  return v;
}

// Which detectors a block runs: none, all bands on one kind, or a mix (including bands on a
// fixed gain), which needs per-lane selects.
enum class Detect { None, Peak, Range, Mixed };

// The serial pass: crossover (kBands) and detectors, sample by sample, writing one row per
// sample. Specialised per detector set, so that its loop has no branches and keeps every state
// in registers. Lanes is DetectorLanes (a copy) or a reference to the block's (the short-stretch
// rows, which store no rows and would spend more on the copy than on the sample's detectors).
template <int W, class XO, Mode M, bool kBands, Detect D, class Lanes = DetectorLanes>
struct SerialPass {
  static constexpr bool kShared = M != Mode::Separate;  // one detector per band (channel 0's)
  static constexpr bool kPeak = D == Detect::Peak || D == Detect::Mixed;
  static constexpr bool kRange = D == Detect::Range || D == Detect::Mixed;

  // Local copies (but for a borrowed Lanes): the compiler then knows that the row stores cannot
  // alias the filter states, detector states and coefficients.
  Lanes l;
  XO xo;
  DetectorState det;
  bool any_peak, any_range;
  Scratch& scratch;

  // states_only: the crossover's coefficients are read elsewhere (the short-stretch rows).
  [[gnu::always_inline]] SerialPass(const Block& blk, const ThreeBand* xo0, const ThreeBand* xo1, Scratch& s,
                                    bool states_only = false) noexcept
      : l(blk.det), det{l.env, l.max, l.min}, any_peak(D == Detect::Mixed ? l.any_peak : kPeak),
        any_range(D == Detect::Mixed ? l.any_range : kRange), scratch(s) {
    if constexpr (kBands) {
      const ThreeBand& second = xo1 != nullptr ? *xo1 : *xo0;
      if constexpr (XO::kSkewed) {
        xo.load(*xo0, second);
      } else {
        xo.load(*xo0, second, states_only ? XO::Load::States : XO::Load::All);
      }
    }
    if constexpr (kShared) det = {dup_low(det.env), dup_low(det.max), dup_low(det.min)};
  }

  // Band signals of sample i into its row (the crossover that runs its stages in turn).
  [[gnu::always_inline]] void split(const float* io0, const float* io1, std::uint32_t i) noexcept {
    scratch.band_rows[row_slot<W>(i)] = xo.split(io0[i], M == Mode::One ? 0.0f : io1[i]);
  }

  // Detectors on one sample's band signals y. Returns where they would stand had the sample
  // moved none of them, made from the states before it, and the lanes where it did not (the
  // short-stretch rows start the drive from it; the column pass ignores it).
  [[gnu::always_inline]] Held step_detectors(f32x8 y) noexcept {
    Held h = held(det, l);
    if constexpr (M == Mode::Mono) {
      const f32x8 m = (y + swap_halves(y)) * 0.5f;
      if (kPeak && any_peak) h.stays &= peak_step(det, abs(m), l, D == Detect::Peak, h);
      if (kRange && any_range) h.stays &= range_step(det, m, l, D == Detect::Range, h);
    } else if constexpr (M == Mode::Linked) {
      if (kPeak && any_peak) h.stays &= peak_step(det, abs((y + swap_halves(y)) * 0.5f), l, D == Detect::Peak, h);
      if (kRange && any_range) {
        // Channel 0's sample, then channel 1's, into the shared range. The second step holds from
        // where the first held; it steps from where the first left the range, the same values
        // wherever the first held.
        h.stays &= range_step(det, dup_low(y), l, D == Detect::Range, h);
        const Held second = held(DetectorState{det.env, h.top, h.bottom}, l);
        h.stays &= range_step(det, dup_high(y), l, D == Detect::Range, held(det, l));
        h.top = second.top, h.bottom = second.bottom;
      }
    } else {
      if (kPeak && any_peak) h.stays &= peak_step(det, abs(y), l, D == Detect::Peak, h);
      if (kRange && any_range) h.stays &= range_step(det, y, l, D == Detect::Range, h);
    }
    return h;
  }

  // Detectors on sample i's band signals y, then its level row.
  [[gnu::always_inline]] void detect(f32x8 y, std::uint32_t i) noexcept {
    step_detectors(y);
    // The level each band's crush reads: the envelope, or the range's maximum and minimum.
    f32x8 first;
    if constexpr (D == Detect::Mixed) {
      first = !any_range ? det.env : !any_peak ? det.max : (l.range ? det.max : det.env);
    } else {
      first = D == Detect::Peak ? det.env : det.max;
    }
    const std::uint32_t slot = row_slot<W>(i);
    if constexpr (kShared) {
      scratch.level_rows[slot] = __builtin_shufflevector(first, det.min, 0, 1, 2, 3, 8, 9, 10, 11);
    } else {
      scratch.level_rows[slot] = first;
      if constexpr (kRange) scratch.min_rows[slot] = det.min;
    }
  }

  [[gnu::always_inline]] void run(const float* io0, const float* io1, std::uint32_t count) noexcept {
    if constexpr (!kBands) {
      for (std::uint32_t i = 0; i < count; ++i) {
        const float in0 = io0[i];
        const float in1 = M == Mode::One ? 0.0f : io1[i];
        detect(f32x8{in0, in0, in0, in0, in1, in1, in1, in1}, i);
      }
    } else if constexpr (XO::kSkewed) {
      run_skewed(io0, io1, count);
    } else if constexpr (D == Detect::None) {
      for (std::uint32_t i = 0; i < count; ++i) split(io0, io1, i);
    } else {
      // The detectors run kLag samples behind the crossover and read its rows back: a sample's
      // way through the four crossover stages is long, and this way the detectors' own chain
      // (the critical one) does not wait for it, without needing a deep out-of-order window.
      constexpr std::uint32_t kLag = 4;
      const std::uint32_t lead = count < kLag ? count : kLag;
      for (std::uint32_t i = 0; i < lead; ++i) split(io0, io1, i);
      for (std::uint32_t i = kLag; i < count; ++i) {
        split(io0, io1, i);
        detect(scratch.band_rows[row_slot<W>(i - kLag)], i - kLag);
      }
      for (std::uint32_t i = count - lead; i < count; ++i) detect(scratch.band_rows[row_slot<W>(i)], i);
    }
  }

  // The skewed crossover: tick n yields the row of sample n - kDelay, so a block takes
  // count + kDelay ticks, the first and the last kDelay masked. The detectors follow kLag rows
  // behind, reading them back.
  [[gnu::always_inline]] void run_skewed(const float* io0, const float* io1, std::uint32_t count) noexcept {
    constexpr std::uint32_t kDelay = XO::kDelay;
    constexpr std::uint32_t kLag = 2;
    const std::uint32_t filled = count < kDelay ? count : kDelay;
    for (std::uint32_t n = 0; n < kDelay; ++n) {
      const bool in = n < filled;
      xo.template tick<true>(in ? io0[n] : 0.0f, in && M != Mode::One ? io1[n] : 0.0f, n, count);
    }
    std::uint32_t detected = 0;
    for (std::uint32_t n = kDelay; n < count; ++n) {
      scratch.band_rows[row_slot<W>(n - kDelay)] =
          xo.template tick<false>(io0[n], M == Mode::One ? 0.0f : io1[n], n, count);
      if constexpr (D != Detect::None) {
        if (n - kDelay >= kLag) {
          detect(scratch.band_rows[row_slot<W>(detected)], detected);
          ++detected;
        }
      }
    }
    // Draining, the crossover has lanes to spare: the detectors keep following.
    for (std::uint32_t n = count > kDelay ? count : kDelay; n < count + kDelay; ++n) {
      scratch.band_rows[row_slot<W>(n - kDelay)] = xo.template tick<true>(0.0f, 0.0f, n, count);
      if constexpr (D != Detect::None) {
        if (n - kDelay >= kLag) {
          detect(scratch.band_rows[row_slot<W>(detected)], detected);
          ++detected;
        }
      }
    }
    if constexpr (D != Detect::None) {
      for (; detected < count; ++detected) detect(scratch.band_rows[row_slot<W>(detected)], detected);
    }
  }

  // The filter states and the block's detector lanes back; with `chains`, the chains' detectors
  // too (the short-stretch rows; the column kernels' caller stores those).
  [[gnu::always_inline]] void finish(Block& blk, ThreeBand* xo0, ThreeBand* xo1,
                                     std::span<Chain* const> chains = {}) const noexcept {
    blk.det.env = det.env, blk.det.max = det.max, blk.det.min = det.min;
    if constexpr (kBands) {
      xo.store(*xo0, 0);
      if (xo1 != nullptr) xo.store(*xo1, 1);
    }
    if (!chains.empty()) store_detectors(blk, chains, M);
  }
};

// ---- Short stretches, one row at a time --------------------------------------------------------

// A host that splits its blocks finely (around automation and loop points) sends stretches of a
// few samples. Padded to a column group, with the skewed crossover filling and draining, each
// would cost nearly as much as a whole group; so short stretches crush every sample's row as it
// comes: lane k + 4c is band k of channel c, and the band's settings sit in its lanes. Each lane
// still performs exactly the column pass's operations; the choices a column makes once per band
// become per-lane selects.
constexpr std::uint32_t kRowStretch = 4;  // the longest stretch run this way


// One field of the three bands in the lane layout (slot 3 repeats band 0, as in the rows).
template <class Field>
[[gnu::always_inline]] inline f32x8 band_lanes(Field f) noexcept {
  const float v0 = f(0), v1 = f(1), v2 = f(2);
  return f32x8{v0, v1, v2, v0, v0, v1, v2, v0};
}

template <class Flag>
[[gnu::always_inline]] inline i32x8 band_mask(Flag f) noexcept {
  const std::int32_t m0 = f(0) ? -1 : 0, m1 = f(1) ? -1 : 0, m2 = f(2) ? -1 : 0;
  return i32x8{m0, m1, m2, m0, m0, m1, m2, m0};
}

[[gnu::always_inline]] inline LaneCurves lane_curves(const Block& b) noexcept {
  LaneCurves c;
  const BandCurve* k = b.curve;
  c.inv_gamma = band_lanes([&](int i) { return k[i].inv_gamma; });
  c.gamma = band_lanes([&](int i) { return k[i].gamma; });
  c.levels_lo = band_lanes([&](int i) { return k[i].levels_lo; });
  c.levels_hi = band_lanes([&](int i) { return k[i].levels_hi; });
  c.frac = band_lanes([&](int i) { return k[i].frac; });
  c.two_h = band_lanes([&](int i) { return k[i].two_h; });
  c.two_h_half = band_lanes([&](int i) { return k[i].two_h_half; });
  c.gain_start = band_lanes([&](int i) { return k[i].gain.start; });
  c.gain_step = band_lanes([&](int i) { return k[i].gain.step; });
  c.mix_start = band_lanes([&](int i) { return k[i].mix.start; });
  c.mix_step = band_lanes([&](int i) { return k[i].mix.step; });
  c.solo_start = band_lanes([&](int i) { return b.gains[i].solo.start; });
  c.solo_step = band_lanes([&](int i) { return b.gains[i].solo.step; });
  c.level_start = band_lanes([&](int i) { return b.gains[i].level.start; });
  c.level_step = band_lanes([&](int i) { return b.gains[i].level.step; });
  c.on_start = band_lanes([&](int i) { return b.gains[i].on.start; });
  c.on_step = band_lanes([&](int i) { return b.gains[i].on.step; });
  c.bend = band_mask([&](int i) { return k[i].bend; });
  c.unbend = band_mask([&](int i) { return k[i].unbend; });
  c.has_frac = band_mask([&](int i) { return k[i].has_frac; });
  c.round_only = band_mask([&](int i) { return k[i].round_only; });
  c.soft_low = band_mask([&](int i) { return k[i].soft_low; });
  c.symmetric = band_mask([&](int i) { return k[i].symmetric; });
  c.peak = band_mask([&](int i) { return k[i].drive == Drive::Peak; });
  c.range = band_mask([&](int i) { return k[i].drive == Drive::Range; });
  for (int i = 0; i < 3; ++i) {
    c.any_bend = c.any_bend || k[i].bend;
    c.any_unbend = c.any_unbend || k[i].unbend;
    c.any_frac = c.any_frac || k[i].has_frac;
    c.any_blend = c.any_blend || !k[i].round_only;
    c.any_symmetric = c.any_symmetric || k[i].symmetric;
    c.any_asymmetric = c.any_asymmetric || !k[i].symmetric;
    c.all_bend = c.all_bend && k[i].bend;
    c.all_unbend = c.all_unbend && k[i].unbend;
    c.all_frac = c.all_frac && k[i].has_frac;
    // (The hard blend is exactly the step at h = 1, so rounding-only bands count as hard.)
    c.all_hard = c.all_hard && !k[i].soft_low;
    c.all_soft = c.all_soft && k[i].soft_low;
  }
  return c;
}

// quantise with the band of each lane.
template <class Ops>
[[gnu::always_inline]] inline f32x8 quantise_lanes(f32x8 v, f32x8 levels, const LaneCurves& c) noexcept {
  const f32x8 p = v * levels;
  const f32x8 n = Ops::whole(p);
  const f32x8 frac = p - n;
  const f32x8 step = frac >= 0.5f ? f32x8{} + 1.0f : f32x8{};
  f32x8 blended = step;
  if (c.any_blend) {
    const f32x8 s = smoothstep(frac);
    if (c.all_hard) {
      blended = hard_blend(s, step, c.two_h_half);
    } else if (c.all_soft) {
      blended = soft_blend(frac, s, c.two_h);
    } else {
      blended = c.round_only ? step : (c.soft_low ? soft_blend(frac, s, c.two_h) : hard_blend(s, step, c.two_h_half));
    }
  }
  return (n + blended) / levels;
}

template <class Ops>
[[gnu::always_inline]] inline f32x8 quantise_both_lanes(f32x8 v, const LaneCurves& c) noexcept {
  const f32x8 q = quantise_lanes<Ops>(v, c.levels_lo, c);
  if (!c.any_frac) return q;
  const f32x8 both = q + c.frac * (quantise_lanes<Ops>(v, c.levels_hi, c) - q);
  return c.all_frac ? both : c.has_frac ? both : q;
}

// quantise_curve with the band of each lane.
template <class Ops>
[[gnu::always_inline]] inline f32x8 quantise_curve_lanes(f32x8 x, f32x8 f, const LaneCurves& c) noexcept {
  f32x8 sym{}, asym{};
  if (c.any_symmetric) sym = quantise_both_lanes<Ops>(f, c);
  if (c.any_asymmetric) {
    const i32x8 sign = to_bits(x) & kSignBit;
    const f32x8 u = (flip(f, sign) + 1.0f) * 0.5f;
    const f32x8 m = quantise_both_lanes<Ops>(u, c);
    const f32x8 k = f / 0.05f;
    const f32x8 faded = k * m + (1.0f - k) * u;
    asym = flip(2.0f * (f < 0.05f ? faded : m) - 1.0f, sign);
  }
  const f32x8 q = !c.any_asymmetric ? sym : !c.any_symmetric ? asym : c.symmetric ? sym : asym;
  return q > 0.0f ? q : f32x8{};
}

// The power in the lanes whose band takes it (`all`: every band does, and no select is needed).
template <class Ops>
[[gnu::always_inline]] inline f32x8 lanes_pow(f32x8 v, f32x8 e, bool all, i32x8 take) noexcept {
  const f32x8 p = Ops::pow(v, e);
  if (all) return p;
  return take ? p : v;
}

// Whether the sample moved some detector (`stays` all ones where it did not); one channel looks
// at its own lanes only.
template <Mode M>
[[gnu::always_inline]] inline bool moves(i32x8 stays) noexcept {
  i32x4 q = __builtin_shufflevector(stays, stays, 0, 1, 2, 3);
  if constexpr (M != Mode::One) q = q & __builtin_shufflevector(stays, stays, 4, 5, 6, 7);
  q = q & __builtin_shufflevector(q, q, 2, 3, 0, 1);
  q = q & __builtin_shufflevector(q, q, 1, 0, 3, 2);
  return q[0] == 0;
}

// Each sample through the crossover and the detectors, then straight through the crush, the chain
// mix and the band mix in its row.
template <Mode M, Detect D, class Ops>
[[gnu::always_inline]] inline void run_rows(Block& blk, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1,
                                            std::uint32_t count, std::uint32_t offset,
                                            std::span<Chain* const> chains) noexcept {
  Scratch unused;  // rows are not kept
  // The crossover coefficients gathered for this block serve while neither crossover has moved.
  const ThreeBand& second = xo1 != nullptr ? *xo1 : *xo0;
  const bool same_xo = blk.xo_ready && std::memcmp(blk.xo_applied[0], xo0->applied, sizeof xo0->applied) == 0 &&
                       std::memcmp(blk.xo_applied[1], second.applied, sizeof second.applied) == 0;
  if (!same_xo) {
    blk.xo.load(*xo0, second, Crossover2::Load::Coefficients);
    std::memcpy(blk.xo_applied[0], xo0->applied, sizeof xo0->applied);
    std::memcpy(blk.xo_applied[1], second.applied, sizeof second.applied);
    blk.xo_ready = true;
  }
  const Crossover2& co = blk.xo;  // coefficients only
  SerialPass<8, Crossover2, M, true, D, const DetectorLanes&> pass(blk, xo0, xo1, unused, true);
  if (!blk.lanes_ready) {
    blk.lanes = lane_curves(blk);
    blk.lanes_ready = true;
  }
  const LaneCurves& c = blk.lanes;
  const DetectorLanes& l = blk.det;
  for (std::uint32_t i = 0; i < count; ++i) {
    const f32x8 y = pass.xo.split(io0[i], M == Mode::One ? 0.0f : io1[i], co);
    Held h{};
    if constexpr (D != Detect::None) h = pass.step_detectors(y);
    // After the last sample's crossover and detectors every state is final. Stored back here,
    // ahead of that sample's crush (the long chain), the stores issue early; after it, the next
    // call's loads of the same states waited for stores queued behind the whole crush.
    if (Ops::kStoreFirst && i + 1 == count) pass.finish(blk, xo0, xo1, chains);
    const float ti = static_cast<float>(offset + i + 1);
    const f32x8 t = f32x8{} + ti;

    // The drive: the detector's level, or the fixed gain's ramp (every band on one kind unless
    // D is Mixed).
    const f32x8 source = M == Mode::Mono ? (y + swap_halves(y)) * 0.5f : y;
    f32x8 x = source, s{}, centre{};
    if (D == Detect::None || (D == Detect::Mixed && l.any_fixed)) s = c.gain_start + c.gain_step * t;
    if constexpr (D == Detect::Range || D == Detect::Peak) {
      // Every band on one kind of detector. Most samples leave each detector where its decay
      // takes it, known before the sample arrives: the drive's division then starts ahead of
      // the crossover, off the row's chain. A sample that moves any detector takes the drive
      // from the detectors it left.
      const bool moved = moves<M>(h.stays);
      if constexpr (D == Detect::Range) {
        centre = (h.top + h.bottom) * 0.5f;
        s = 1.0f / vmax((h.top - h.bottom) * 0.5f, 0.005f);
        if (moved) [[unlikely]] {
          const f32x8 max = pass.det.max, min = pass.det.min;
          centre = (max + min) * 0.5f;
          s = 1.0f / vmax((max - min) * 0.5f, 0.005f);
        }
        x = source - centre;
      } else {
        s = 1.0f / vmax(h.fall, 0.005f);
        if (moved) [[unlikely]] s = 1.0f / vmax(pass.det.env, 0.005f);
      }
    } else if constexpr (D == Detect::Mixed) {
      if (l.any_peak) {
        const f32x8 sp = 1.0f / vmax(pass.det.env, 0.005f);
        s = c.peak ? sp : s;
      }
      if (l.any_range) {
        const f32x8 max = pass.det.max, min = pass.det.min;
        centre = (max + min) * 0.5f;
        const f32x8 sr = 1.0f / vmax((max - min) * 0.5f, 0.005f);
        x = c.range ? source - centre : source;
        s = c.range ? sr : s;
      }
    }
    f32x8 value = drive_magnitude(x, s);
    if (c.any_bend) value = lanes_pow<Ops>(value, c.inv_gamma, c.all_bend, c.bend);
    value = quantise_curve_lanes<Ops>(x, value, c);
    if (c.any_unbend) value = lanes_pow<Ops>(value, c.gamma, c.all_unbend, c.unbend);
    f32x8 wet = crushed(x, s, value);
    if (D == Detect::Range) wet = wet + centre;
    if (D == Detect::Mixed && l.any_range) wet = c.range ? wet + centre : wet;
    const f32x8 w = c.mix_start + c.mix_step * t;
    const f32x8 out = y * (1.0f - w) + wet * w;

    // Band k of channel c in lane k + 4c: sum lanes 0..2 and 4..6 in the column pass's order.
    const f32x8 solo = c.solo_start + c.solo_step * t;
    const f32x8 weight = solo * (c.level_start + c.level_step * t);
    const f32x8 on = c.on_start + c.on_step * t;
    const f32x8 dry_term = solo * y;
    const f32x8 wet_term = weight * (y + on * (out - y));
    const f32x8 dry_sum = (dry_term + __builtin_shufflevector(dry_term, dry_term, 1, 1, 1, 1, 5, 5, 5, 5)) +
                          __builtin_shufflevector(dry_term, dry_term, 2, 2, 2, 2, 6, 6, 6, 6);
    const f32x8 wet_sum = (wet_term + __builtin_shufflevector(wet_term, wet_term, 1, 1, 1, 1, 5, 5, 5, 5)) +
                          __builtin_shufflevector(wet_term, wet_term, 2, 2, 2, 2, 6, 6, 6, 6);
    const float mix = blk.mix.start + blk.mix.step * ti;
    const f32x8 result = dry_sum + mix * (wet_sum - dry_sum);
    io0[i] = result[0];
    if constexpr (M != Mode::One) io1[i] = result[4];
  }
  if constexpr (!Ops::kStoreFirst) pass.finish(blk, xo0, xo1, chains);
}

template <Mode M, class Ops>
[[gnu::always_inline]] inline void run_rows(Block& blk, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1,
                                            std::uint32_t count, std::uint32_t offset,
                                            std::span<Chain* const> chains) noexcept {
  const DetectorLanes& l = blk.det;
  if (!l.any_peak && !l.any_range) {
    return run_rows<M, Detect::None, Ops>(blk, xo0, xo1, io0, io1, count, offset, chains);
  }
  if (l.any_fixed || (l.any_peak && l.any_range)) {
    return run_rows<M, Detect::Mixed, Ops>(blk, xo0, xo1, io0, io1, count, offset, chains);
  }
  if (l.any_peak) return run_rows<M, Detect::Peak, Ops>(blk, xo0, xo1, io0, io1, count, offset, chains);
  run_rows<M, Detect::Range, Ops>(blk, xo0, xo1, io0, io1, count, offset, chains);
}

template <int W, class XO, Mode M, bool kBands, Detect D>
[[gnu::always_inline]] inline void serial_pass(Block& blk, ThreeBand* xo0, ThreeBand* xo1, const float* io0,
                                               const float* io1, std::uint32_t count, Scratch& scratch) noexcept {
  SerialPass<W, XO, M, kBands, D> pass(blk, xo0, xo1, scratch);
  pass.run(io0, io1, count);
  pass.finish(blk, xo0, xo1);
}

// kBands: io0/io1 hold the input channels; they are split, crushed per band and mixed.
// Otherwise io0/io1 hold one band's signal and receive the chain output.
template <int W, class XO, Mode M, bool kBands>
[[gnu::always_inline]] inline void run(Block& blk, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1,
                                       std::uint32_t count, std::uint32_t offset) noexcept {
  using V = FloatW<W>;
  constexpr int kChannels = M == Mode::One ? 1 : 2;
  constexpr int kBandsUsed = kBands ? 3 : 1;
  constexpr bool kShared = M != Mode::Separate;
  Scratch scratch;
  const std::uint32_t padded = (count + W - 1) / W * W;

  // ---- Serial pass: crossover and level detection, one row per sample; then the transposes.
  const DetectorLanes& l = blk.det;
  const bool any_detector = l.any_peak || l.any_range;
  if (kBands || any_detector) {
    const Detect d = !any_detector                           ? Detect::None
                     : l.any_fixed || (l.any_peak && l.any_range) ? Detect::Mixed
                     : l.any_peak                             ? Detect::Peak
                                                              : Detect::Range;
    switch (d) {
      case Detect::None: serial_pass<W, XO, M, kBands, Detect::None>(blk, xo0, xo1, io0, io1, count, scratch); break;
      case Detect::Peak: serial_pass<W, XO, M, kBands, Detect::Peak>(blk, xo0, xo1, io0, io1, count, scratch); break;
      case Detect::Range: serial_pass<W, XO, M, kBands, Detect::Range>(blk, xo0, xo1, io0, io1, count, scratch); break;
      case Detect::Mixed: serial_pass<W, XO, M, kBands, Detect::Mixed>(blk, xo0, xo1, io0, io1, count, scratch); break;
    }
    // The last group's rows beyond `count` are transposed with the rest; give them values.
    for (std::uint32_t i = count; i < padded; ++i) {
      const std::uint32_t slot = row_slot<W>(i);
      scratch.band_rows[slot] = scratch.level_rows[slot] = scratch.min_rows[slot] = f32x8{};
    }
  }
  const bool separate_min = !kShared && l.any_range;
  for (std::uint32_t at = 0; at < padded; at += W) {
    if constexpr (kBands) transpose<W>(scratch.band_rows, scratch.band, at);
    if (any_detector) transpose<W>(scratch.level_rows, scratch.level, at);
    if (separate_min) transpose<W>(scratch.min_rows, scratch.min, at);
  }

  // The band signal columns: the transposed rows, or a chain's own input.
  const float* band_col[3][2];
  if constexpr (kBands) {
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 2; ++c) band_col[k][c] = scratch.band[k + kSlots * c];
    }
  } else {
    float* const io[2] = {io0, io1};
    for (int c = 0; c < kChannels; ++c) {
      if (count == padded) {
        band_col[0][c] = io[c];
      } else {
        std::memcpy(scratch.band[kSlots * c], io[c], count * sizeof(float));
        std::memset(scratch.band[kSlots * c] + count, 0, (padded - count) * sizeof(float));
        band_col[0][c] = scratch.band[kSlots * c];
      }
    }
  }

  // ---- Column pass. An item is one band and one crushed channel over W samples; items are
  // numbered band by band, then channel, then group of W samples.
  constexpr int kCrushed = M == Mode::Mono ? 1 : kChannels;  // Mono crushes the middle once
  constexpr int kMaxItems = kBandsUsed * kCrushed * static_cast<int>(kControlBlock) / W;
  const int groups = static_cast<int>(padded / W);
  const int per_band = kCrushed * groups;
  alignas(64) V x[kMaxItems];       // what is crushed (minus the range centre)
  alignas(64) V centre[kMaxItems];  // range centre
  alignas(64) V scale[kMaxItems];   // drive, then sign / drive
  alignas(64) V value[kMaxItems];   // driven magnitude, then the shaped curve value
  const V lane_t = iota<V>();

  // The crush, stage by stage over every item (one band, one crushed channel, W samples), so
  // that the items' long chains overlap. Loops stay loops: unrolled, the per-band branches would
  // be copied into kilobytes of straight code that runs once per block.
#pragma GCC unroll 1
  for (int k = 0; k < kBandsUsed; ++k) {
    const BandCurve& b = blk.curve[k];
#pragma GCC unroll 1
    for (int c = 0; c < kCrushed; ++c) {
      const int lane = kShared ? k : k + kSlots * c;
#pragma GCC unroll 1
      for (int g = 0; g < groups; ++g) {
        const int i = k * per_band + c * groups + g;
        const std::uint32_t at = static_cast<std::uint32_t>(g * W);
        V source = load<V>(band_col[k][c] + at);
        if constexpr (M == Mode::Mono) source = (source + load<V>(band_col[k][1] + at)) * 0.5f;
        // The drive: the detector's level, or the fixed gain's ramp.
        V s;
        if (b.drive == Drive::Range) {
          const V max = load<V>(scratch.level[lane] + at);
          const V min = load<V>(kShared ? scratch.level[lane + kSlots] + at : scratch.min[lane] + at);
          centre[i] = (max + min) * 0.5f;
          source = source - centre[i];
          s = 1.0f / vmax((max - min) * 0.5f, 0.005f);
        } else if (b.drive == Drive::Peak) {
          s = 1.0f / vmax(load<V>(scratch.level[lane] + at), 0.005f);
        } else {
          s = b.gain.start + b.gain.step * (lane_t + static_cast<float>(offset + at + 1));
        }
        x[i] = source;
        value[i] = drive_magnitude(source, s);
        scale[i] = s;
      }
    }
  }
#pragma GCC unroll 1
  for (int k = 0; k < kBandsUsed; ++k) {
    // A power of exactly 1 is the identity, and the scalar form skips it.
    if (blk.curve[k].bend) pow_band(value + k * per_band, per_band, blk.curve[k].inv_gamma);
  }
#pragma GCC unroll 1
  for (int k = 0; k < kBandsUsed; ++k) {
    const BandCurve& b = blk.curve[k];
#pragma GCC unroll 1
    for (int i = k * per_band; i < (k + 1) * per_band; ++i) value[i] = quantise_curve(x[i], value[i], b);
  }
#pragma GCC unroll 1
  for (int k = 0; k < kBandsUsed; ++k) {
    if (blk.curve[k].unbend) pow_band(value + k * per_band, per_band, blk.curve[k].gamma);
  }

  // The chain's wet/dry mix, then the band mix, a group of W samples at a time.
  float* const io[2] = {io0, io1};
#pragma GCC unroll 1
  for (int g = 0; g < groups; ++g) {
    const std::uint32_t at = static_cast<std::uint32_t>(g * W);
    const std::uint32_t n = count - at < W ? count - at : W;
    const V t = lane_t + static_cast<float>(offset + at + 1);
    V dry[kBandsUsed][kChannels];
    V out[kBandsUsed][kChannels];
    for (int k = 0; k < kBandsUsed; ++k) {
      const BandCurve& b = blk.curve[k];
      const V w = b.mix.start + b.mix.step * t;
      for (int c = 0; c < kChannels; ++c) {
        const int i = k * per_band + (M == Mode::Mono ? 0 : c) * groups + g;
        V wet = crushed(x[i], scale[i], value[i]);
        if (b.drive == Drive::Range) wet = wet + centre[i];
        dry[k][c] = load<V>(band_col[k][c] + at);
        out[k][c] = dry[k][c] * (1.0f - w) + wet * w;
      }
    }
    if constexpr (kBands) {
      V solo[3], weight[3], on[3];
      for (int k = 0; k < 3; ++k) {
        const BandGains& bg = blk.gains[k];
        solo[k] = bg.solo.start + bg.solo.step * t;
        weight[k] = solo[k] * (bg.level.start + bg.level.step * t);
        on[k] = bg.on.start + bg.on.step * t;
      }
      const V mix = blk.mix.start + blk.mix.step * t;
      for (int c = 0; c < kChannels; ++c) {
        const V dry_sum = (solo[0] * dry[0][c] + solo[1] * dry[1][c]) + solo[2] * dry[2][c];
        V wet_term[3];
        for (int k = 0; k < 3; ++k) wet_term[k] = weight[k] * (dry[k][c] + on[k] * (out[k][c] - dry[k][c]));
        const V wet_sum = (wet_term[0] + wet_term[1]) + wet_term[2];
        store(io[c] + at, dry_sum + mix * (wet_sum - dry_sum), n);
      }
    } else {
      for (int c = 0; c < kChannels; ++c) store(io[c] + at, out[0][c], n);
    }
  }
}

template <int W, class XO>
[[gnu::always_inline]] inline void run_mode(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0,
                                            float* io1, std::uint32_t count, std::uint32_t offset) noexcept {
  if (xo0 != nullptr) {
    switch (mode) {
      case Mode::One: return run<W, XO, Mode::One, true>(b, xo0, xo1, io0, io1, count, offset);
      case Mode::Mono: return run<W, XO, Mode::Mono, true>(b, xo0, xo1, io0, io1, count, offset);
      case Mode::Separate: return run<W, XO, Mode::Separate, true>(b, xo0, xo1, io0, io1, count, offset);
      case Mode::Linked: return run<W, XO, Mode::Linked, true>(b, xo0, xo1, io0, io1, count, offset);
    }
  } else {
    switch (mode) {
      case Mode::One: return run<W, XO, Mode::One, false>(b, xo0, xo1, io0, io1, count, offset);
      case Mode::Mono: return run<W, XO, Mode::Mono, false>(b, xo0, xo1, io0, io1, count, offset);
      case Mode::Separate: return run<W, XO, Mode::Separate, false>(b, xo0, xo1, io0, io1, count, offset);
      case Mode::Linked: return run<W, XO, Mode::Linked, false>(b, xo0, xo1, io0, io1, count, offset);
    }
  }
}

// xo0 == nullptr: a chain on its own. xo1 == nullptr: one channel (the crossover's second
// channel lanes then run on a copy of the first and are not written back).
using Kernel = void (*)(Mode, Block&, ThreeBand*, ThreeBand*, float*, float*, std::uint32_t, std::uint32_t) noexcept;

// Without AVX-512 there are no cheap 16-lane shuffles: the crossover runs the four stages in turn.
void run_sse2(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1, std::uint32_t count,
              std::uint32_t offset) noexcept {
  run_mode<8, Crossover2>(mode, b, xo0, xo1, io0, io1, count, offset);
}

[[gnu::target("avx2")]] void run_avx2(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1,
                                      std::uint32_t count, std::uint32_t offset) noexcept {
  run_mode<8, Crossover2>(mode, b, xo0, xo1, io0, io1, count, offset);
}

// Columns of 16 samples; AVX-512 also adds 32 vector registers and mask registers for the selects.
[[QOR_AVX512]] void run_avx512(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1,
                               std::uint32_t count, std::uint32_t offset) noexcept {
  run_mode<16, Crossover16>(mode, b, xo0, xo1, io0, io1, count, offset);
}

// The three-band crusher's short stretches (xo0 != nullptr, count <= kRowStretch), in functions
// of their own so that the column kernels above compile exactly as without them.
template <class Ops = RowOps>
[[gnu::always_inline]] inline void run_rows_mode(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0,
                                                 float* io1, std::uint32_t count, std::uint32_t offset,
                                                 std::span<Chain* const> chains) noexcept {
  switch (mode) {
    case Mode::One: return run_rows<Mode::One, Ops>(b, xo0, xo1, io0, io1, count, offset, chains);
    case Mode::Mono: return run_rows<Mode::Mono, Ops>(b, xo0, xo1, io0, io1, count, offset, chains);
    case Mode::Separate: return run_rows<Mode::Separate, Ops>(b, xo0, xo1, io0, io1, count, offset, chains);
    case Mode::Linked: return run_rows<Mode::Linked, Ops>(b, xo0, xo1, io0, io1, count, offset, chains);
  }
}

// The rows store the chains' detectors back themselves, where the states are final.
using RowKernel = void (*)(Mode, Block&, ThreeBand*, ThreeBand*, float*, float*, std::uint32_t, std::uint32_t,
                           std::span<Chain* const>) noexcept;

void rows_sse2(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1, std::uint32_t count,
               std::uint32_t offset, std::span<Chain* const> chains) noexcept {
  run_rows_mode(mode, b, xo0, xo1, io0, io1, count, offset, chains);
}

[[gnu::target("avx2"), gnu::flatten]] void rows_avx2(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0,
                                                     float* io1, std::uint32_t count, std::uint32_t offset,
                                                     std::span<Chain* const> chains) noexcept {
  run_rows_mode<RowOpsAvx2>(mode, b, xo0, xo1, io0, io1, count, offset, chains);
}

[[QOR_AVX512, gnu::flatten]] void rows_avx512(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0,
                                              float* io1, std::uint32_t count, std::uint32_t offset,
                                              std::span<Chain* const> chains) noexcept {
  run_rows_mode<RowOpsAvx512>(mode, b, xo0, xo1, io0, io1, count, offset, chains);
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
  Isa best = fastest_isa(this_cpu());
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

// The kernel for this stretch, which leaves the filter states, the block's detector lanes and
// the chains' detectors stored back.
void dispatch(Mode mode, Block& b, ThreeBand* xo0, ThreeBand* xo1, float* io0, float* io1, std::uint32_t count,
              std::uint32_t offset, std::span<Chain* const> chains) noexcept {
  static constexpr Kernel kKernels[] = {run_sse2, run_avx2, run_avx512};
  static constexpr RowKernel kRowKernels[] = {rows_sse2, rows_avx2, rows_avx512};
  const int isa = static_cast<int>(g_isa.load(std::memory_order_relaxed));
  if (xo0 != nullptr && count <= kRowStretch) {
    kRowKernels[isa](mode, b, xo0, xo1, io0, io1, count, offset, chains);
  } else {
    kKernels[isa](mode, b, xo0, xo1, io0, io1, count, offset);
    store_detectors(b, chains, mode);
  }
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

void pow_avx512_for_test(float* values, std::size_t count, float exponent) noexcept {
  for (std::size_t i = 0; i + 16 <= count; i += 16) {
    f32x16 v;
    std::memcpy(&v, values + i, sizeof v);
    pow_columns_avx512(&v, 1, exponent);
    std::memcpy(values + i, &v, sizeof v);
  }
}

CpuModel this_cpu() noexcept {
  CpuModel m;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) != 0) {
    // The vendor string in EBX, EDX, ECX: "GenuineIntel" / "AuthenticAMD".
    if (b == 0x756e6547u && d == 0x49656e69u && c == 0x6c65746eu) m.vendor = CpuVendor::Intel;
    if (b == 0x68747541u && d == 0x69746e65u && c == 0x444d4163u) m.vendor = CpuVendor::Amd;
  }
  if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
    const unsigned base_family = (a >> 8) & 0xfu;
    const unsigned base_model = (a >> 4) & 0xfu;
    m.family = base_family == 0xfu ? base_family + ((a >> 20) & 0xffu) : base_family;
    m.model = base_family == 0xfu || base_family == 6u ? base_model | (((a >> 16) & 0xfu) << 4) : base_model;
  }
  m.avx2 = cpu_has(Isa::Avx2);
  m.avx512 = cpu_has(Isa::Avx512);
  return m;
}

Isa fastest_isa(const CpuModel& cpu, std::span<const IsaPreference> table) noexcept {
  const Isa widest = cpu.avx512 ? Isa::Avx512 : cpu.avx2 ? Isa::Avx2 : Isa::Sse2;
  for (const IsaPreference& p : table) {
    if (p.vendor != cpu.vendor || p.family != cpu.family || cpu.model < p.model_from || cpu.model > p.model_to) continue;
    // Never a set the part cannot run.
    if (p.use == Isa::Avx512 && !cpu.avx512) continue;
    if (p.use == Isa::Avx2 && !cpu.avx2) continue;
    return p.use;
  }
  return widest;
}

Isa active_isa() noexcept { return g_isa.load(std::memory_order_relaxed); }

void force_isa(std::optional<Isa> isa) noexcept { g_isa.store(isa.value_or(kBestIsa), std::memory_order_relaxed); }

void run_chain(Chain& chain, float* left, float* right, std::uint32_t count, std::uint32_t offset) noexcept {
  if (count == 0) return;
  Block block;
  Chain* const chains[] = {&chain};
  fill_block(block, chains);
  const Mode mode = right == nullptr ? Mode::One : mode_of(chain.stereo_mode());
  dispatch(mode, block, nullptr, nullptr, left, right, count, offset, chains);
}

struct SetupAccess {
  static_assert(sizeof(Block) <= sizeof(MultibandSetup::storage_) && alignof(Block) <= alignof(MultibandSetup));
  // The setup's block, made from the chains unless the setup still holds this control block's.
  static Block& block(MultibandSetup& s, std::span<Chain* const> chains, const std::array<BandGains, 3>& gains,
                      Ramp mix, Mode mode) noexcept {
    // A block left in another mode holds its detectors in another layout (one channel leaves
    // the second channel's lanes unwritten): make it again from the chains.
    if (s.valid_ && std::launder(reinterpret_cast<Block*>(s.storage_))->mode != mode) s.valid_ = false;
    if (!s.valid_) {
      Block* b = ::new (static_cast<void*>(s.storage_)) Block;
      fill_block(*b, chains);
      for (std::size_t k = 0; k < 3; ++k) b->gains[k] = gains[k];
      b->mix = mix;
      b->mode = mode;
      s.valid_ = true;
    }
    return *std::launder(reinterpret_cast<Block*>(s.storage_));
  }
};

void run_bands(ThreeBand& xo0, ThreeBand* xo1, std::span<Chain, 3> chains, const std::array<BandGains, 3>& gains,
               Ramp mix, float* ch0, float* ch1, std::uint32_t count, std::uint32_t offset,
               MultibandSetup* setup) noexcept {
  if (count == 0) return;
  Chain* const list[] = {&chains[0], &chains[1], &chains[2]};
  const Mode mode = ch1 == nullptr ? Mode::One : mode_of(chains[0].stereo_mode());
  MultibandSetup local;
  Block& block = SetupAccess::block(setup != nullptr ? *setup : local, list, gains, mix, mode);
  dispatch(mode, block, &xo0, ch1 == nullptr ? nullptr : xo1, ch0, ch1, count, offset, list);
}

}  // namespace qor_free_dsp::detail
