// EventLog: a growable ring of model events with absolute positions. Main thread only.
#include "varnel_model/event_log.hpp"

#include <algorithm>
#include <bit>

namespace varnel_model {

// Comparing value bits makes identical NaNs equal and 0.0 different from -0.0.
bool operator==(const ModelEvent& a, const ModelEvent& b) noexcept {
  return a.kind == b.kind && a.origin == b.origin && a.param == b.param &&
         std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
}

EventLog::EventLog(std::size_t initial_capacity)
    : ring_(initial_capacity), initial_capacity_(initial_capacity == 0 ? kInitialCapacity : initial_capacity) {}

void EventLog::append(const ModelEvent& event) {
  // Growing first also gives an empty ring a size before the modulo below divides by it.
  if (count_ == ring_.size()) grow();
  ring_[(head_ + count_) % ring_.size()] = event;
  ++count_;
}

void EventLog::grow() { resize_ring(ring_.empty() ? kInitialCapacity : 2 * ring_.size()); }

void EventLog::trim() {
  // Shrinks only at one eighth full or less and leaves room for four times the count, so appends
  // don't regrow it at once. With an initial 64, a ring of 1024 holding 100 events shrinks to 512.
  if (ring_.size() <= initial_capacity_ || count_ * 8 > ring_.size()) return;
  std::size_t capacity = initial_capacity_;
  while (capacity < 4 * count_) capacity *= 2;
  if (capacity < ring_.size()) resize_ring(capacity);
}

void EventLog::resize_ring(std::size_t capacity) {
  // Unrolled into the new ring oldest first, so positions keep their meaning.
  std::vector<ModelEvent> ring(capacity);
  for (std::size_t k = 0; k < count_; ++k) ring[k] = ring_[(head_ + k) % ring_.size()];
  ring_.swap(ring);
  head_ = 0;
}

// A cursor older than base_ resumes at the oldest kept event. The returned spans point into the
// ring, so use them before anything appends or resizes.
EventRuns EventLog::read(std::uint64_t& cursor) const noexcept {
  const std::uint64_t end = end_position();
  const std::uint64_t from = std::max(cursor, base_);
  cursor = end;
  if (from >= end) return {};

  const std::size_t skip = static_cast<std::size_t>(from - base_);
  const std::size_t n = count_ - skip;
  const std::size_t start = (head_ + skip) % ring_.size();
  // With ring size 8, head_ 6, skip 1 and 4 events left, start is 7: one event comes from slot 7,
  // three from slot 0 on.
  const std::size_t first_len = std::min(n, ring_.size() - start);
  const std::span<const ModelEvent> all(ring_);
  return {all.subspan(start, first_len), all.subspan(0, n - first_len)};
}

void EventLog::compact(std::span<const std::uint64_t> cursors) noexcept {
  if (cursors.empty()) return;
  // The slowest reader decides, so no cursor loses unread events.
  const std::uint64_t slowest = *std::min_element(cursors.begin(), cursors.end());
  if (slowest <= base_) return;
  // A cursor past the end (never handed out by read) cannot discard what was never appended.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(slowest - base_, count_));
  if (n == 0) return;
  // head_ and base_ advance together, which keeps the absolute positions of the remaining events.
  head_ = (head_ + n) % ring_.size();
  count_ -= n;
  base_ += n;
}

}  // namespace varnel_model
