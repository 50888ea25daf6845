// The LV2 edition's run never allocates: a counting global allocator around run, with port
// changes, editor-side traffic queued for the UI, and unconnected buffers.
#include "lv2_host.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// Counts every allocation made while `counting` is set, in this program and in the plug-in
// (its operator new resolves to this one).
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted_alloc(std::size_t size, std::size_t align) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  return align <= alignof(std::max_align_t) ? std::malloc(size)
                                             : std::aligned_alloc(align, (size + align - 1) / align * align);
}
void* counted_or_throw(std::size_t size, std::size_t align) {
  if (void* p = counted_alloc(size, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_or_throw(n, 0); }
void* operator new[](std::size_t n) { return counted_or_throw(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using tessik_lv2_testing::kControls;
using tessik_lv2_testing::Lv2Instance;

TEST(Lv2RunTest, RunAllocatesNothingWhilePortsMoveAndBuffersComeAndGo) {
  Lv2Instance lv2;
  ASSERT_TRUE(lv2.ok());
  lv2.activate();
  for (std::size_t i = 0; i < lv2.inputs()[0].size(); ++i) {
    lv2.inputs()[0][i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    lv2.inputs()[1][i] = static_cast<float>(i % 61) / 61.0f - 0.5f;
  }
  // Every block moves every control port somewhere new, NaN and out-of-range values
  // included; some blocks lose an input or an output.
  const float kOdd[] = {std::nanf(""), 1e30f, -1e30f};
  counting = true;
  for (std::uint32_t block = 0; block < 64; ++block) {
    for (std::uint32_t k = 0; k < kControls; ++k)
      lv2.controls()[k] = block % 9 == 4 ? kOdd[k % 3] : static_cast<float>((block * 7 + k) % 23) * 0.37f;
    if (block % 16 == 5) lilv_instance_connect_port(lv2.lilv(), 1, nullptr);
    if (block % 16 == 9) lilv_instance_connect_port(lv2.lilv(), 3, nullptr);
    lilv_instance_run(lv2.lilv(), block % 5 == 0 ? 1 : 512);
    if (block % 16 == 5 || block % 16 == 9) lv2.connect_all();
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  for (float v : lv2.outputs()[0]) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
