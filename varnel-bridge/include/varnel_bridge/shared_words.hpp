// SharedWords: the access protocol to an array of atomic u32 words shared between the audio
// thread and the main thread (telemetry). Every operation is a single relaxed atomic access
// unless its comment says otherwise; none allocates or blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace varnel_bridge {

class SharedWords {
 public:
  virtual ~SharedWords() = default;

  virtual std::size_t len() const noexcept = 0;
  virtual std::uint32_t load(std::size_t i) const noexcept = 0;
  virtual void store(std::size_t i, std::uint32_t v) noexcept = 0;
  virtual std::uint32_t swap(std::size_t i, std::uint32_t v) noexcept = 0;
  virtual std::uint32_t fetch_or(std::size_t i, std::uint32_t v) noexcept = 0;
  virtual std::uint32_t fetch_add(std::size_t i, std::uint32_t v) noexcept = 0;
  struct Exchange {
    bool ok;
    std::uint32_t seen;
  };
  virtual Exchange compare_exchange(std::size_t i, std::uint32_t expected, std::uint32_t desired) noexcept = 0;
  // Unsigned maximum; for non-negative f32 bits this is the float maximum.
  virtual std::uint32_t fetch_max(std::size_t i, std::uint32_t v) noexcept = 0;
  virtual void load_range(std::size_t start, std::span<std::uint32_t> out) const noexcept = 0;

  bool is_empty() const noexcept { return len() == 0; }
};

// A reference-counted array of atomic words; copies share the same words.
class WordArray final : public SharedWords {
 public:
  // [main-thread] All words 0.
  explicit WordArray(std::size_t n);

  std::size_t len() const noexcept override { return n_; }
  std::uint32_t load(std::size_t i) const noexcept override;
  void store(std::size_t i, std::uint32_t v) noexcept override;
  std::uint32_t swap(std::size_t i, std::uint32_t v) noexcept override;
  std::uint32_t fetch_or(std::size_t i, std::uint32_t v) noexcept override;
  std::uint32_t fetch_add(std::size_t i, std::uint32_t v) noexcept override;
  Exchange compare_exchange(std::size_t i, std::uint32_t expected, std::uint32_t desired) noexcept override;
  std::uint32_t fetch_max(std::size_t i, std::uint32_t v) noexcept override;
  void load_range(std::size_t start, std::span<std::uint32_t> out) const noexcept override;

  // The writer side's plain view of the words.
  std::span<std::atomic<std::uint32_t>> slice() const noexcept { return {words_.get(), n_}; }

 private:
  std::atomic<std::uint32_t>& at(std::size_t i) const noexcept;

  std::size_t n_;
  std::shared_ptr<std::atomic<std::uint32_t>[]> words_;
};

}  // namespace varnel_bridge
