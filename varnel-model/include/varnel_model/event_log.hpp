// EventLog: the append-only record of every model change, read by several consumers that each
// keep their own cursor (the engine flush and the view). Main thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace varnel_model {

// Who makes a change. Stored in one byte; the numbers are part of the design.
enum class EditOrigin : std::uint8_t { User = 0, Host = 1, Replay = 2 };

enum class EventKind : std::uint8_t { Set = 0, Begin = 1, End = 2 };

struct ModelEvent {
  EventKind kind = EventKind::Set;
  EditOrigin origin = EditOrigin::User;
  std::uint32_t param = 0;
  // Set: the new plain value. Begin and End: the value at that moment; readers ignore it.
  float value = 0.0f;

  // Bit for bit, like every value comparison in the model: -0.0 differs from 0.0.
  friend bool operator==(const ModelEvent& a, const ModelEvent& b) noexcept;
};

// The events of one read: at most two contiguous runs (the two halves of the ring), in order.
// A view into the log, valid until the log is next appended to or compacted.
class EventRuns {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ModelEvent;
    using difference_type = std::ptrdiff_t;
    using pointer = const ModelEvent*;
    using reference = const ModelEvent&;

    Iterator() = default;
    Iterator(const EventRuns* runs, std::size_t index) noexcept : runs_(runs), index_(index) {}
    reference operator*() const noexcept { return (*runs_)[index_]; }
    pointer operator->() const noexcept { return &(*runs_)[index_]; }
    Iterator& operator++() noexcept { ++index_; return *this; }
    Iterator operator++(int) noexcept { Iterator old = *this; ++index_; return old; }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.index_ == b.index_; }

   private:
    const EventRuns* runs_ = nullptr;
    std::size_t index_ = 0;
  };

  EventRuns() = default;
  EventRuns(std::span<const ModelEvent> first, std::span<const ModelEvent> second) noexcept
      : first_(first), second_(second) {}

  std::span<const ModelEvent> first() const noexcept { return first_; }
  std::span<const ModelEvent> second() const noexcept { return second_; }
  std::size_t size() const noexcept { return first_.size() + second_.size(); }
  bool empty() const noexcept { return size() == 0; }
  const ModelEvent& operator[](std::size_t i) const noexcept {
    return i < first_.size() ? first_[i] : second_[i - first_.size()];
  }
  Iterator begin() const noexcept { return Iterator(this, 0); }
  Iterator end() const noexcept { return Iterator(this, size()); }

 private:
  std::span<const ModelEvent> first_;
  std::span<const ModelEvent> second_;
};

// Positions are absolute and never reused: the oldest retained event sits at base(), the next
// append lands at end_position(). A cursor is a position owned by its consumer.
class EventLog {
 public:
  static constexpr std::size_t kInitialCapacity = 64;

  explicit EventLog(std::size_t initial_capacity = kInitialCapacity);

  // The model is the only writer. Allocates only when the ring is full (it then doubles).
  void append(const ModelEvent& event);

  // The events from max(cursor, base()) to the end; moves `cursor` to end_position(). A cursor
  // past the end reads nothing and is moved back to the end. No copy, no allocation.
  EventRuns read(std::uint64_t& cursor) const noexcept;

  // Discards the events every consumer has read: up to the smallest cursor, never beyond the
  // end. `cursors` must list every consumer; an empty list discards nothing.
  void compact(std::span<const std::uint64_t> cursors) noexcept;

  // Gives back the storage a burst left behind: once the retained events fill at most an
  // eighth of the ring, it shrinks to the smallest doubling of the initial capacity that
  // holds four times them. Positions are kept. Allocates when it shrinks.
  void trim();

  std::uint64_t base() const noexcept { return base_; }
  std::uint64_t end_position() const noexcept { return base_ + count_; }
  std::size_t size() const noexcept { return count_; }
  std::size_t capacity() const noexcept { return ring_.size(); }

 private:
  void grow();

  void resize_ring(std::size_t capacity);

  std::vector<ModelEvent> ring_;  // fixed size between growths; slots hold events or nothing
  std::size_t initial_capacity_;
  std::size_t head_ = 0;          // ring index of the event at base_
  std::size_t count_ = 0;
  std::uint64_t base_ = 0;        // number of events ever discarded
};

}  // namespace varnel_model
