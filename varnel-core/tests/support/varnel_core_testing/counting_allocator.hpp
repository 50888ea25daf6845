// Every form of the global allocator, replaced by one that counts: a test program proves with it
// that a stretch of calls allocates nothing. The program's operator new is also the one a
// plug-in it loads resolves to, so the plug-in's allocations are counted too.
//
// This header defines the replaceable allocation functions themselves: include it in exactly one
// source file of a test program.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace varnel_core_testing {

// Allocations are counted while `counting` is set.
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
// Usable bytes allocated through operator new and not yet freed.
inline std::atomic<long long> live_bytes{0};

inline void* counted_alloc(std::size_t size, std::size_t align) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                                : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p != nullptr) live_bytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

inline void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

inline void* counted_or_throw(std::size_t size, std::size_t align) {
  if (void* p = counted_alloc(size, align)) return p;
  throw std::bad_alloc();
}

}  // namespace varnel_core_testing

// These are the allocation functions themselves, so free() here is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) { return varnel_core_testing::counted_or_throw(n, 0); }
void* operator new[](std::size_t n) { return varnel_core_testing::counted_or_throw(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
  return varnel_core_testing::counted_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return varnel_core_testing::counted_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return varnel_core_testing::counted_alloc(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return varnel_core_testing::counted_alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return varnel_core_testing::counted_alloc(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return varnel_core_testing::counted_alloc(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { varnel_core_testing::counted_free(p); }
void operator delete[](void* p) noexcept { varnel_core_testing::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { varnel_core_testing::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { varnel_core_testing::counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { varnel_core_testing::counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { varnel_core_testing::counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { varnel_core_testing::counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { varnel_core_testing::counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { varnel_core_testing::counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { varnel_core_testing::counted_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { varnel_core_testing::counted_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { varnel_core_testing::counted_free(p); }

#pragma GCC diagnostic pop
