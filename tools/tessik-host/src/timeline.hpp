// Where parameter events fall on a file's timeline and how the file is cut into blocks. The
// events are computed per block, so a long file never holds its whole automation in memory.
// Main thread (the tool's audio runs on the main thread).
#pragma once

#include "varnel_clap/clap_abi.h"

#include <cstdint>
#include <vector>

namespace tessik_host {

// A CLAP core parameter value event: no cookie, note id, port, channel and key all -1 (global).
clap_event_param_value_t param_value_event(std::uint32_t time, clap_id id, double value);

class Timeline {
 public:
  // A value event at frame 0. Events at one frame keep the order they were added in, and
  // settings come before sweeps.
  void set(clap_id id, double value);

  // One event every `step` frames from frame 0, plus one on the last frame, with the plain value
  // interpolated linearly from `from` at frame 0 to exactly `to` at frame total_frames - 1.
  void sweep(clap_id id, double from, double to, std::uint64_t total_frames, std::uint32_t step);

  // Replaces `out` with the events of frames [start, start + frames), with times relative to
  // start, in time order.
  void collect(std::uint64_t start, std::uint32_t frames, std::vector<clap_event_param_value_t>& out) const;

 private:
  struct Setting {
    clap_id id;
    double value;
  };
  struct Sweep {
    clap_id id;
    double from;
    double to;
    std::uint64_t total_frames;
    std::uint32_t step;
  };
  std::vector<Setting> settings_;
  std::vector<Sweep> sweeps_;
};

// Block lengths, fixed or pseudo-random in [1, max]. The generator is our own (splitmix64), so a
// seed gives the same lengths with every compiler and standard library.
class BlockPlan {
 public:
  static BlockPlan fixed(std::uint32_t length);
  static BlockPlan random(std::uint32_t max, std::uint64_t seed);

  std::uint32_t max() const { return max_; }
  std::uint32_t next();

 private:
  BlockPlan(std::uint32_t max, bool is_random, std::uint64_t state) : max_(max), random_(is_random), state_(state) {}

  std::uint32_t max_;
  bool random_;
  std::uint64_t state_;
};

}  // namespace tessik_host
