// Three-band crossover: coefficient updates (control rate) and the scalar per-sample network.
// Audio thread after construction.
#include "qor_free_dsp/crossover.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace qor_free_dsp {
namespace {

constexpr float kPi = 3.14159265f;

[[noreturn, gnu::cold]] void sample_rate_too_low() noexcept {
  // Unreachable with any real sample rate: the limit 0.49 fs would fall below the 1 Hz floor.
  std::fputs("qor_free_dsp: crossover sample rate below 2.05 Hz\n", stderr);
  std::abort();
}

// Cutoff limited to [1 Hz, 0.49 fs]; fmax/fmin so that a NaN request lands on 1 Hz.
float limited_cutoff(float hz, float sample_rate) noexcept {
  const float limit = 0.49f * sample_rate;
  if (!(limit >= 1.0f)) sample_rate_too_low();
  return std::fmin(limit, std::fmax(1.0f, hz));
}

}  // namespace

void Svf::set_cutoff(float hz, float sample_rate) noexcept {
  k = kButterworthDamping;
  const float g = std::tan(kPi * hz / sample_rate);
  a1 = 1.0f / (1.0f + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
}

namespace {

// The coefficients of `from` for every section of a group (states kept).
void set_group(std::initializer_list<Svf*> group, const Svf& from) noexcept {
  for (Svf* s : group) s->k = from.k, s->a1 = from.a1, s->a2 = from.a2, s->a3 = from.a3;
}

// One tangent per group: the sections of a group share their coefficients.
void set_group(std::initializer_list<Svf*> group, float hz, float sample_rate) noexcept {
  Svf first = **group.begin();
  first.set_cutoff(hz, sample_rate);
  set_group(group, first);
}

}  // namespace

Svf::Outputs Svf::tick(float x) noexcept {
  const float s = x - ic2;
  const float bp = a1 * ic1 + a2 * s;
  const float lp = ic2 + a2 * ic1 + a3 * s;
  ic1 = 2.0f * bp - ic1;
  ic2 = 2.0f * lp - ic2;
  return {lp, x - k * bp - lp, x - 2.0f * k * bp};
}

ThreeBand::ThreeBand(float low_hz, float high_hz, float sample_rate) noexcept
    : fs_lo(sample_rate), fs_hi(sample_rate), fs_ap(sample_rate) {
  set_frequencies(low_hz, high_hz);
}

void ThreeBand::set_frequencies(float low_hz, float high_hz) noexcept {
  // The raw low frequency sets the octave floor; fmax makes a NaN high land on it.
  const float high = std::fmax(high_hz, 2.0f * low_hz);

  // A group whose cutoff and rate are those its coefficients came from keeps them: the same
  // tangent of the same argument gives the same numbers.
  const auto moved = [](Applied& a, float hz, float fs) noexcept {
    if (hz == a.hz && fs == a.fs) return false;
    a = {hz, fs};
    return true;
  };
  const float lo = limited_cutoff(low_hz, fs_lo);
  if (moved(applied[0], lo, fs_lo)) set_group({&lo1, &lo_lp2, &lo_hp2}, lo, fs_lo);
  const float hi = limited_cutoff(high, fs_hi);
  if (moved(applied[1], hi, fs_hi)) set_group({&hi1, &hi_lp2, &hi_hp2}, hi, fs_hi);
  const float ap = limited_cutoff(high, fs_ap);
  if (moved(applied[2], ap, fs_ap)) {
    if (ap == hi && fs_ap == fs_hi) {
      set_group({&low_allpass}, hi1);
    } else {
      set_group({&low_allpass}, ap, fs_ap);
    }
  }
}

Bands ThreeBand::split(float x) noexcept {
  const Svf::Outputs first = lo1.tick(x);
  const float low_pre = lo_lp2.tick(first.lowpass).lowpass;
  const float mid_high = lo_hp2.tick(first.highpass).highpass;
  const Svf::Outputs second = hi1.tick(mid_high);
  const float mid = hi_lp2.tick(second.lowpass).lowpass;
  const float high = hi_hp2.tick(second.highpass).highpass;
  const float low = low_allpass.tick(low_pre).allpass;
  return {low, mid, high};
}

void ThreeBand::copy_coefficients(const ThreeBand& from) noexcept {
  Svf* const to_sections[] = {&low_allpass, &lo1, &lo_lp2, &lo_hp2, &hi1, &hi_lp2, &hi_hp2};
  const Svf* const from_sections[] = {&from.low_allpass, &from.lo1,    &from.lo_lp2, &from.lo_hp2,
                                      &from.hi1,         &from.hi_lp2, &from.hi_hp2};
  for (int i = 0; i < 7; ++i) {
    to_sections[i]->k = from_sections[i]->k;
    to_sections[i]->a1 = from_sections[i]->a1;
    to_sections[i]->a2 = from_sections[i]->a2;
    to_sections[i]->a3 = from_sections[i]->a3;
  }
  fs_lo = from.fs_lo, fs_hi = from.fs_hi, fs_ap = from.fs_ap;
  for (int g = 0; g < 3; ++g) applied[g] = from.applied[g];
}

void ThreeBand::clear() noexcept {
  for (Svf* s : {&low_allpass, &lo1, &lo_lp2, &lo_hp2, &hi1, &hi_lp2, &hi_hp2}) s->ic1 = s->ic2 = 0.0f;
}

bool ThreeBand::clear_if_not_finite() noexcept {
  // One sum carries any NaN or infinity among the fourteen states.
  float sum = 0.0f;
  for (const Svf* s : {&low_allpass, &lo1, &lo_lp2, &lo_hp2, &hi1, &hi_lp2, &hi_hp2}) sum += s->ic1 + s->ic2;
  if (std::isfinite(sum)) return false;
  clear();
  return true;
}

}  // namespace qor_free_dsp
