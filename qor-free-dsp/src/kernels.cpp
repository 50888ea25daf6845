// Vector kernels of the crush chain and of the fused three-band crusher. Each lane performs
// exactly the scalar operations of ThreeBand::split, the chain's detectors, Prepared::crush and
// the band mix, in the same order, so the results are bit for bit those of the scalar forms.
// Compiled three times from one template, for SSE2 and (target attributes) AVX2 and AVX-512,
// the widest the CPU supports chosen at load time. Audio thread.
//
// A block runs in two passes. The serial pass carries everything with state from sample to
// sample (crossover, level detectors) and writes one row per sample: band signals and detector
// values, band k of channel c in lane k + 4c. The rows are transposed into one column per band
// and channel, and the stateless rest (crush curve, chain mix, band mix) runs down the columns,
// W consecutive samples per vector (8, or 16 with AVX-512). Every lane then does useful work, and
// as a vector holds a single band its settings are scalars: work a band does not need (a power of
// exactly 1, a second quantiser for whole bit depths, a detector it does not use) is skipped for
// that band alone.
#include "kernels.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "fast_pow.hpp"
#include "simd.hpp"

namespace qor_free_dsp::detail {

struct ChainAccess {
  static std::array<Detector, 2>& detectors(Chain& c) noexcept { return c.detectors_; }
};

namespace {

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
  f32x8 attack{}, one_minus_attack{}, release{}, range_release{};
  i32x8 peak{}, range{};  // all ones where the band uses that detector
  f32x8 env{}, max{}, min{};
  bool any_peak = false;
  bool any_range = false;
  bool any_fixed = false;
};

// Everything a kernel needs about one block besides the audio and the crossover.
struct Block {
  DetectorLanes det;
  BandCurve curve[3];
  BandGains gains[3];  // three-band crusher only
  Ramp mix;            // three-band crusher only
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

// Curves of the `used` chains; detector lanes only when some band follows its level.
void fill_block(Block& b, std::span<Chain* const> chains) noexcept {
  DetectorLanes& l = b.det;
  l.any_peak = l.any_range = l.any_fixed = false;
  for (std::size_t k = 0; k < chains.size(); ++k) {
    b.curve[k] = curve_of(*chains[k]);
    l.any_fixed = l.any_fixed || b.curve[k].drive == Drive::Fixed;
    l.any_peak = l.any_peak || b.curve[k].drive == Drive::Peak;
    l.any_range = l.any_range || b.curve[k].drive == Drive::Range;
  }
  if (!l.any_peak && !l.any_range) return;
  for (int k = 0; k < kSlots; ++k) {
    const std::size_t used = static_cast<std::size_t>(k) < chains.size() ? static_cast<std::size_t>(k) : 0;
    const Chain& c = *chains[used];
    const Drive drive = b.curve[used].drive;
    for (int ch = 0; ch < 2; ++ch) {
      const int i = k + kSlots * ch;
      const Detector& d = c.detector(static_cast<std::size_t>(ch));
      l.attack[i] = d.attack;
      l.one_minus_attack[i] = 1.0f - d.attack;
      l.release[i] = d.release;
      l.range_release[i] = d.range_release;
      l.env[i] = d.env;
      l.max[i] = d.max;
      l.min[i] = d.min;
      l.peak[i] = drive == Drive::Peak ? -1 : 0;
      l.range[i] = drive == Drive::Range ? -1 : 0;
    }
  }
}

void store_detectors(const Block& b, std::span<Chain* const> chains, Mode mode) noexcept {
  const DetectorLanes& l = b.det;
  if (!l.any_peak && !l.any_range) return;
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

// ---- Crush, down a column of one band -------------------------------------------------------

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
    const V s = (3.0f - 2.0f * frac) * (frac * frac);
    blended = b.soft_low ? frac + (s - frac) * b.two_h : s + (step - s) * b.two_h_half;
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

// Stage 5: sign / drive times the shaped value; 0 and NaN inputs give 0.
template <class V>
[[gnu::always_inline]] inline V crushed(V x, V signed_inv_drive, V shaped) noexcept {
  return ((x > 0.0f) | (x < 0.0f)) ? signed_inv_drive * shaped : V{};
}

// ---- Detectors, in the serial pass ----------------------------------------------------------

struct DetectorState {
  f32x8 env, max, min;
};

[[gnu::always_inline]] inline void peak_step(DetectorState& d, f32x8 level, const DetectorLanes& l,
                                             bool all_peak) noexcept {
  const f32x8 rise = l.one_minus_attack * level + l.attack * d.env;
  const f32x8 fall = l.release * d.env;
  const f32x8 next = d.env < level ? rise : fall;
  d.env = all_peak ? next : (l.peak ? next : d.env);
}

[[gnu::always_inline]] inline void range_step(DetectorState& d, f32x8 y, const DetectorLanes& l,
                                              bool all_range) noexcept {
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
    const f32x8 c[8] = {__builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11),
                        __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11),
                        __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11),
                        __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11),
                        __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15),
                        __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15),
                        __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15),
                        __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15)};
    for (int j = 0; j < 8; ++j) __builtin_memcpy(cols[j] + at, &c[j], sizeof c[j]);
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
    for (int j = 0; j < 8; ++j) __builtin_memcpy(cols[j] + at, &c[j], sizeof c[j]);
  }
}

// ---- The kernel -------------------------------------------------------------------------------

template <int W>
using FloatW = std::conditional_t<W == 16, f32x16, f32x8>;

// Column vectors of a block: three bands, two channels, kControlBlock samples.
template <int W>
constexpr int kMaxItems = 3 * 2 * static_cast<int>(kControlBlock) / W;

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

// The serial pass: crossover (kBands) and detectors, sample by sample, writing the rows.
template <int W, Mode M, bool kBands, Detect D>
[[gnu::always_inline]] inline void serial_pass(Block& blk, Crossover2* xo_state, const float* io0, const float* io1,
                                               std::uint32_t count, Scratch& scratch) noexcept {
  constexpr bool kShared = M != Mode::Separate;
  constexpr bool kPeak = D == Detect::Peak || D == Detect::Mixed;
  constexpr bool kRange = D == Detect::Range || D == Detect::Mixed;
  // Local copies: the compiler then knows that the row stores cannot alias the filter states,
  // detector states and coefficients, and keeps them in registers.
  const DetectorLanes l = blk.det;
  Crossover2 xo;
  if constexpr (kBands) xo = *xo_state;
  const bool any_peak = D == Detect::Mixed ? l.any_peak : kPeak;
  const bool any_range = D == Detect::Mixed ? l.any_range : kRange;
  DetectorState det{l.env, l.max, l.min};
  if constexpr (kShared) det = {dup_low(det.env), dup_low(det.max), dup_low(det.min)};

  for (std::uint32_t i = 0; i < count; ++i) {
    const float in1 = M == Mode::One ? 0.0f : io1[i];
    f32x8 y;
    if constexpr (kBands) {
      y = xo.split(io0[i], in1);
    } else {
      const float in0 = io0[i];
      y = f32x8{in0, in0, in0, in0, in1, in1, in1, in1};
    }
    const std::uint32_t slot = row_slot<W>(i);
    if constexpr (kBands) scratch.band_rows[slot] = y;
    if constexpr (D == Detect::None) continue;

    if constexpr (M == Mode::Mono) {
      const f32x8 m = (y + swap_halves(y)) * 0.5f;
      if (kPeak && any_peak) peak_step(det, abs(m), l, D == Detect::Peak);
      if (kRange && any_range) range_step(det, m, l, D == Detect::Range);
    } else if constexpr (M == Mode::Linked) {
      if (kPeak && any_peak) peak_step(det, abs((y + swap_halves(y)) * 0.5f), l, D == Detect::Peak);
      if (kRange && any_range) {
        range_step(det, dup_low(y), l, D == Detect::Range);
        range_step(det, dup_high(y), l, D == Detect::Range);
      }
    } else {
      if (kPeak && any_peak) peak_step(det, abs(y), l, D == Detect::Peak);
      if (kRange && any_range) range_step(det, y, l, D == Detect::Range);
    }
    // The level each band's crush reads: the envelope, or the range's maximum and minimum.
    f32x8 first;
    if constexpr (D == Detect::Mixed) {
      first = !any_range ? det.env : !any_peak ? det.max : (l.range ? det.max : det.env);
    } else {
      first = D == Detect::Peak ? det.env : det.max;
    }
    if constexpr (kShared) {
      scratch.level_rows[slot] = __builtin_shufflevector(first, det.min, 0, 1, 2, 3, 8, 9, 10, 11);
    } else {
      scratch.level_rows[slot] = first;
      if constexpr (kRange) scratch.min_rows[slot] = det.min;
    }
  }
  blk.det.env = det.env, blk.det.max = det.max, blk.det.min = det.min;
  if constexpr (kBands) *xo_state = xo;
}

// kBands: io0/io1 hold the input channels; they are split, crushed per band and mixed.
// Otherwise io0/io1 hold one band's signal and receive the chain output.
template <int W, Mode M, bool kBands>
[[gnu::always_inline]] inline void run(Block& blk, Crossover2* xo_state, float* io0, float* io1, std::uint32_t count,
                                       std::uint32_t offset) noexcept {
  using V = FloatW<W>;
  constexpr int kChannels = M == Mode::One ? 1 : 2;
  constexpr int kBandsUsed = kBands ? 3 : 1;
  constexpr bool kShared = M != Mode::Separate;  // one detector per band (channel 0's)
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
      case Detect::None: serial_pass<W, M, kBands, Detect::None>(blk, xo_state, io0, io1, count, scratch); break;
      case Detect::Peak: serial_pass<W, M, kBands, Detect::Peak>(blk, xo_state, io0, io1, count, scratch); break;
      case Detect::Range: serial_pass<W, M, kBands, Detect::Range>(blk, xo_state, io0, io1, count, scratch); break;
      case Detect::Mixed: serial_pass<W, M, kBands, Detect::Mixed>(blk, xo_state, io0, io1, count, scratch); break;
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

  // ---- Column pass: the crush stage by stage over every item (one band, one crushed channel, W
  // samples), then the chain and band mixes.
  constexpr int kCrushed = M == Mode::Mono ? 1 : kChannels;  // Mono crushes the middle once
  const int groups = static_cast<int>(padded / W);
  const int per_band = kCrushed * groups;
  const int items = kBandsUsed * per_band;
  alignas(64) V x[kMaxItems<W>];       // what is crushed (minus the range centre)
  alignas(64) V centre[kMaxItems<W>];  // range centre
  alignas(64) V scale[kMaxItems<W>];   // drive, then sign / drive
  alignas(64) V value[kMaxItems<W>];   // driven magnitude, then the shaped curve value
  const V lane_t = iota<V>();

  for (int k = 0; k < kBandsUsed; ++k) {
    const BandCurve& b = blk.curve[k];
    for (int c = 0; c < kCrushed; ++c) {
      const int lane = kShared ? k : k + kSlots * c;
      for (int g = 0; g < groups; ++g) {
        const int i = k * per_band + c * groups + g;
        const std::uint32_t at = static_cast<std::uint32_t>(g * W);
        V source = load<V>(band_col[k][c] + at);
        if constexpr (M == Mode::Mono) source = (source + load<V>(band_col[k][1] + at)) * 0.5f;
        V s;
        switch (b.drive) {
          case Drive::Fixed:
            s = b.gain.start + b.gain.step * (lane_t + static_cast<float>(offset + at + 1));
            break;
          case Drive::Peak:
            s = 1.0f / vmax(load<V>(scratch.level[lane] + at), 0.005f);
            break;
          case Drive::Range: {
            const V max = load<V>(scratch.level[lane] + at);
            const V min = load<V>(kShared ? scratch.level[lane + kSlots] + at : scratch.min[lane] + at);
            centre[i] = (max + min) * 0.5f;
            source = source - centre[i];
            s = 1.0f / vmax((max - min) * 0.5f, 0.005f);
            break;
          }
        }
        x[i] = source;
        value[i] = drive_magnitude(source, s);
        scale[i] = s;
      }
    }
  }
  for (int k = 0; k < kBandsUsed; ++k) {
    // A power of exactly 1 is the identity, and the scalar form skips it.
    if (!blk.curve[k].bend) continue;
    const V e = V{} + blk.curve[k].inv_gamma;
    for (int i = k * per_band; i < (k + 1) * per_band; ++i) value[i] = pow01(value[i], e);
  }
  for (int i = 0; i < items; ++i) value[i] = quantise_curve(x[i], value[i], blk.curve[i / per_band]);
  for (int k = 0; k < kBandsUsed; ++k) {
    if (!blk.curve[k].unbend) continue;
    const V e = V{} + blk.curve[k].gamma;
    for (int i = k * per_band; i < (k + 1) * per_band; ++i) value[i] = pow01(value[i], e);
  }

  float* const io[2] = {io0, io1};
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

template <int W, bool kBands>
[[gnu::always_inline]] inline void run_mode(Mode mode, Block& b, Crossover2* xo, float* io0, float* io1,
                                            std::uint32_t count, std::uint32_t offset) noexcept {
  switch (mode) {
    case Mode::One: return run<W, Mode::One, kBands>(b, xo, io0, io1, count, offset);
    case Mode::Mono: return run<W, Mode::Mono, kBands>(b, xo, io0, io1, count, offset);
    case Mode::Separate: return run<W, Mode::Separate, kBands>(b, xo, io0, io1, count, offset);
    case Mode::Linked: return run<W, Mode::Linked, kBands>(b, xo, io0, io1, count, offset);
  }
}

using Kernel = void (*)(bool, Mode, Block&, Crossover2*, float*, float*, std::uint32_t, std::uint32_t) noexcept;

void run_sse2(bool bands, Mode mode, Block& b, Crossover2* xo, float* io0, float* io1, std::uint32_t count,
              std::uint32_t offset) noexcept {
  if (bands) {
    run_mode<8, true>(mode, b, xo, io0, io1, count, offset);
  } else {
    run_mode<8, false>(mode, b, xo, io0, io1, count, offset);
  }
}

[[gnu::target("avx2")]] void run_avx2(bool bands, Mode mode, Block& b, Crossover2* xo, float* io0, float* io1,
                                      std::uint32_t count, std::uint32_t offset) noexcept {
  if (bands) {
    run_mode<8, true>(mode, b, xo, io0, io1, count, offset);
  } else {
    run_mode<8, false>(mode, b, xo, io0, io1, count, offset);
  }
}

// Columns of 16 samples; AVX-512 also adds 32 vector registers and mask registers for the selects.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] void run_avx512(bool bands, Mode mode, Block& b,
                                                                       Crossover2* xo, float* io0, float* io1,
                                                                       std::uint32_t count,
                                                                       std::uint32_t offset) noexcept {
  if (bands) {
    run_mode<16, true>(mode, b, xo, io0, io1, count, offset);
  } else {
    run_mode<16, false>(mode, b, xo, io0, io1, count, offset);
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

void dispatch(bool bands, Mode mode, Block& b, Crossover2* xo, float* io0, float* io1, std::uint32_t count,
              std::uint32_t offset) noexcept {
  static constexpr Kernel kKernels[] = {run_sse2, run_avx2, run_avx512};
  kKernels[static_cast<int>(g_isa.load(std::memory_order_relaxed))](bands, mode, b, xo, io0, io1, count, offset);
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
  Block block;
  Chain* const chains[] = {&chain};
  fill_block(block, chains);
  const Mode mode = right == nullptr ? Mode::One : mode_of(chain.stereo_mode());
  dispatch(false, mode, block, nullptr, left, right, count, offset);
  store_detectors(block, chains, mode);
}

void run_bands(ThreeBand& xo0, ThreeBand* xo1, std::span<Chain, 3> chains, const std::array<BandGains, 3>& gains,
               Ramp mix, float* ch0, float* ch1, std::uint32_t count, std::uint32_t offset) noexcept {
  if (count == 0) return;
  Block block;
  Chain* const list[] = {&chains[0], &chains[1], &chains[2]};
  fill_block(block, list);
  for (std::size_t k = 0; k < 3; ++k) block.gains[k] = gains[k];
  block.mix = mix;

  const Mode mode = ch1 == nullptr ? Mode::One : mode_of(chains[0].stereo_mode());
  Crossover2 xo;
  xo.load(xo0, ch1 == nullptr ? xo0 : *xo1);
  dispatch(true, mode, block, &xo, ch0, ch1, count, offset);
  xo.store(xo0, 0);
  if (ch1 != nullptr) xo.store(*xo1, 1);
  store_detectors(block, list, mode);
}

}  // namespace qor_free_dsp::detail
