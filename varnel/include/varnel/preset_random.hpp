// Random presets: the generator, seeds and their text form, and the hooks a product may
// install to randomise in its own way. Main thread (the generator itself is pure).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel {

// xorshift64*: small, fast and reproducible everywhere; seeded through splitmix64 so that
// neighbouring seeds give unrelated streams.
class PresetRng {
 public:
  // A generator whose state is splitmix64 of `value` (a zero state becomes 1).
  static PresetRng seeded(std::uint64_t value) noexcept;
  // One xorshift64* step and its output.
  std::uint64_t next() noexcept;
  std::uint64_t state() const noexcept { return state_; }

 private:
  explicit PresetRng(std::uint64_t state) noexcept : state_(state) {}
  std::uint64_t state_;
};

// A seed is 25 bits: five Crockford Base32 characters.
inline constexpr std::uint32_t kSeedMask = (1u << 25) - 1;

// Five characters of "0123456789ABCDEFGHJKMNPQRSTVWXYZ", most significant first: 0 is "00000".
std::string seed_text(std::uint32_t seed);

// What a product's own randomiser makes.
struct RandomPreset {
  std::vector<float> values;               // plain, one per parameter in table order
  std::string name;
  std::optional<std::string> folder;       // the folder save-as should propose
  std::optional<std::string> label;        // the comment reads "{label}, seed {seed}"
};

// (generator, current values, default values) -> the random preset.
using Randomiser = std::function<RandomPreset(PresetRng&, std::span<const float>, std::span<const float>)>;
// Sorts seeds into classes, so that randomising rarely repeats the previous class.
using SeedClassifier = std::function<std::uint64_t(std::uint32_t seed)>;

}  // namespace varnel
