// The LV2 edition's run never allocates: a counting global allocator around run, with port
// changes, editor-side traffic queued for the UI, and unconnected buffers.
#include "lv2_host.hpp"
#include "varnel_core_testing/counting_allocator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

using varnel_core_testing::allocations;
using varnel_core_testing::counting;

namespace {

using tessik_lv2_testing::kControls;
using tessik_lv2_testing::Lv2Instance;

TEST(Lv2RunTest, RunAllocatesNothingWhilePortsMoveAndBuffersComeAndGo) {
  Lv2Instance lv2;
  ASSERT_TRUE(lv2.ok());
  // Activation makes the sound engine inside the plug-in: the counter must see that, or the zero
  // below proves nothing.
  allocations = 0;
  counting = true;
  lv2.activate();
  counting = false;
  ASSERT_GT(allocations.load(), 0);
  allocations = 0;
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
