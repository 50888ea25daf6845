/*
 * Exercises the bounded queue's contract: a push fails when full, a pop gives nullopt when empty,
 * and elements leave in the order they entered, first on one thread, where each result can be
 * predicted, then with a producer and a consumer running together.
 */
#include "varnel_bridge/spsc_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using varnel_bridge::SpscQueue;

TEST(SpscQueueTest, HoldsExactlyItsCapacity) {
  for (std::size_t capacity : {1u, 3u, 1024u}) {
    SCOPED_TRACE(capacity);
    SpscQueue<int> q(capacity);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(q.try_push(static_cast<int>(i)));
    EXPECT_FALSE(q.try_push(-1));
    EXPECT_EQ(q.try_pop(), 0);
    EXPECT_TRUE(q.try_push(-1));  // one pop frees exactly one place
    EXPECT_FALSE(q.try_push(-2));
  }
}

TEST(SpscQueueTest, KeepsOrderAcrossWrapAroundAndClear) {
  SpscQueue<int> q(4);
  int next_in = 0, next_out = 0;
  // Ten rounds of three move 30 elements through four places, so places must be reused while the
  // order holds.
  for (int round = 0; round < 10; ++round) {
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(q.try_push(next_in++));
    for (int k = 0; k < 3; ++k) ASSERT_EQ(q.try_pop(), next_out++);
  }
  EXPECT_EQ(q.try_pop(), std::nullopt);
  q.try_push(1), q.try_push(2);
  q.clear();
  EXPECT_EQ(q.try_pop(), std::nullopt);
  EXPECT_TRUE(q.try_push(3));
  EXPECT_EQ(q.try_pop(), 3);
}

// Run under tsan: one producer, one consumer, every element arrives once and in order.
TEST(SpscQueueTest, TwoThreadsSeeEveryElementInOrder) {
  SpscQueue<std::uint32_t> q(64);
  constexpr std::uint32_t kCount = 200000;
  std::thread producer([&] {
    // i advances only after a push succeeds; a full queue means trying the same value again, so
    // none is skipped.
    for (std::uint32_t i = 0; i < kCount;)
      if (q.try_push(i)) ++i;
  });
  std::uint32_t expected = 0;
  while (expected < kCount) {
    if (auto v = q.try_pop()) {
      ASSERT_EQ(*v, expected);
      ++expected;
    }
  }
  producer.join();
  EXPECT_EQ(q.try_pop(), std::nullopt);
}
