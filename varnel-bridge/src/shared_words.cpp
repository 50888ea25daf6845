// Shared atomic words. Relaxed everywhere: each word is an independent value, and readers
// accept seeing a neighbour from an adjacent block.
#include "varnel_bridge/shared_words.hpp"

#include "varnel_core/internal_error.hpp"

#include <string>

namespace varnel_bridge {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

// The explicit stores make the zero start plain: telemetry reads an untouched word as no reader,
// no samples or a peak of 0.
WordArray::WordArray(std::size_t n) : n_(n), words_(new std::atomic<std::uint32_t>[n]) {
  for (std::size_t i = 0; i < n; ++i) words_[i].store(0, kRelaxed);
}

// The method is const yet yields a writable word, because constness of the handle does not reach
// what words_ points to. An index equal to n_ is already refused.
std::atomic<std::uint32_t>& WordArray::at(std::size_t i) const noexcept {
  if (i >= n_) varnel_core::internal_error("shared word index beyond the array");
  return words_[i];
}

std::uint32_t WordArray::load(std::size_t i) const noexcept { return at(i).load(kRelaxed); }
void WordArray::store(std::size_t i, std::uint32_t v) noexcept { at(i).store(v, kRelaxed); }
std::uint32_t WordArray::swap(std::size_t i, std::uint32_t v) noexcept { return at(i).exchange(v, kRelaxed); }
std::uint32_t WordArray::fetch_or(std::size_t i, std::uint32_t v) noexcept { return at(i).fetch_or(v, kRelaxed); }
std::uint32_t WordArray::fetch_add(std::size_t i, std::uint32_t v) noexcept { return at(i).fetch_add(v, kRelaxed); }

SharedWords::Exchange WordArray::compare_exchange(std::size_t i, std::uint32_t expected, std::uint32_t desired) noexcept {
  // A failed exchange overwrites seen with the value found, so on success it still equals
  // expected.
  std::uint32_t seen = expected;
  const bool ok = at(i).compare_exchange_strong(seen, desired, kRelaxed, kRelaxed);
  return {ok, seen};
}

std::uint32_t WordArray::fetch_max(std::size_t i, std::uint32_t v) noexcept {
  std::atomic<std::uint32_t>& w = at(i);
  std::uint32_t old = w.load(kRelaxed);
  // A failed exchange reloads old, so the loop ends once v is stored or the word is already at
  // least v.
  while (old < v && !w.compare_exchange_weak(old, v, kRelaxed, kRelaxed)) {
  }
  return old;
}

void WordArray::load_range(std::size_t start, std::span<std::uint32_t> out) const noexcept {
  // Testing start first keeps n_ - start from wrapping below zero; adding start and size instead
  // could overflow.
  if (start > n_ || out.size() > n_ - start) varnel_core::internal_error("shared word range beyond the array");
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = words_[start + k].load(kRelaxed);
}

}  // namespace varnel_bridge
