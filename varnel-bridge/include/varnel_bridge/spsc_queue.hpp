// A bounded lock-free single-producer single-consumer FIFO with an exact capacity: the
// (capacity + 1)th push before a pop fails. Producer and consumer may be different threads;
// neither ever blocks or allocates after construction.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace varnel_bridge {

template <typename T>
class SpscQueue {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied in and out without constructors");

 public:
  // [main-thread] Allocates the ring once.
  explicit SpscQueue(std::size_t capacity) : capacity_(capacity), slots_(std::make_unique<T[]>(capacity)) {
    assert(capacity > 0);
  }

  std::size_t capacity() const noexcept { return capacity_; }

  // [producer] Never blocks; false when full.
  bool try_push(const T& value) noexcept {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);  // only we write it
    const std::uint64_t head = head_.load(std::memory_order_acquire);  // pairs with the release in try_pop
    if (tail - head >= capacity_) return false;
    slots_[tail % capacity_] = value;
    tail_.store(tail + 1, std::memory_order_release);  // publishes the slot to the consumer
    return true;
  }

  // [consumer] Never blocks; none when empty.
  std::optional<T> try_pop() noexcept {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);  // only we write it
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);  // pairs with the release in try_push
    if (head == tail) return std::nullopt;
    T value = slots_[head % capacity_];
    head_.store(head + 1, std::memory_order_release);  // hands the slot back to the producer
    return value;
  }

  // [consumer] Drops everything queued so far.
  void clear() noexcept {
    head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
  }

 private:
  // Separate cache lines so the two threads do not invalidate each other's counter.
  static constexpr std::size_t kLine = 64;
  const std::size_t capacity_;
  std::unique_ptr<T[]> slots_;
  alignas(kLine) std::atomic<std::uint64_t> head_{0};  // next to pop; written by the consumer
  alignas(kLine) std::atomic<std::uint64_t> tail_{0};  // next to push; written by the producer
};

}  // namespace varnel_bridge
