// Flushes denormal floats to zero for the lifetime of a scope (MXCSR FTZ and DAZ), so that
// decaying filter and detector states never fall onto the slow microcode path. Per thread.
#pragma once

#include <xmmintrin.h>

namespace qor_free_dsp {

class ScopedFlushDenormals {
 public:
  // Bits 15 (flush to zero) and 6 (denormals are zero).
  static constexpr unsigned kBits = 0x8040u;

  // [any thread] Writes MXCSR only when the bits are not already set, as the host loop
  // usually has them set and a write costs more than a read.
  ScopedFlushDenormals() noexcept : saved_(_mm_getcsr()) {
    if ((saved_ & kBits) != kBits) _mm_setcsr(saved_ | kBits);
  }
  ~ScopedFlushDenormals() {
    if ((saved_ & kBits) != kBits) _mm_setcsr(saved_);
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  unsigned saved_;
};

}  // namespace qor_free_dsp
