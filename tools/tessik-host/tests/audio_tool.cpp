// Audio files for the host tool's render tests: writes deterministic inputs, compares renders
// bit for bit, describes a file's format, and checks the probe's record of a parameter sweep.
//   write PATH CHANNELS RATE FRAMES [signal|silence|dual]
//   compare A[:CH] B[:CH] [SCALE]     A equals B (times SCALE, in float), sample for sample
//   describe PATH                     "<container> <encoding> <ch> ch <rate> Hz <frames> frames"
//   steps PATH CH FROM TO STEP        CH holds the value of the latest sweep event at each frame
// Exit status 0 when all is well, 1 with a message otherwise.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Samples lie frame by frame, so in a stereo file frame 3 of channel 1 is samples[3 * 2 + 1],
// element 7. at() checks no bounds, so frame and channel must be in range before the call.
// frames() answers 0 for the default channel count of 0 instead of dividing by it.
struct Audio {
  int channels = 0;
  int rate = 0;
  int format = 0;
  std::vector<float> samples;  // interleaved
  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  float at(std::size_t frame, int channel) const { return samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)]; }
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "audio_tool: %s\n", message.c_str());
  std::exit(1);
}

Audio load(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) fail(path + ": " + sf_strerror(nullptr));
  Audio audio{info.channels, info.samplerate, info.format, {}};
  // libsndfile counts frames, not samples, so the buffer holds frames times channels: 100 stereo
  // frames need 200 floats. Integer formats arrive scaled to floats of -1 to 1.
  audio.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  if (sf_readf_float(file, audio.samples.data(), info.frames) != info.frames) fail(path + ": short read");
  sf_close(file);
  return audio;
}

int format_for(const std::string& path) {
  // Without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole path is taken as the
  // extension. The match is case-sensitive: "WAV" fails.
  const std::string ext = path.substr(path.rfind('.') + 1);
  if (ext == "wav") return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (ext == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
  if (ext == "au") return SF_FORMAT_AU | SF_FORMAT_FLOAT;
  fail(path + ": no format for this extension");
}

// Two sines and a little noise per channel, different on each channel, below full scale.
float signal(int channel, std::size_t n, int rate) {
  // The generators are static and step once per call, so a sample depends on the calls before it
  // as well as on n. write() calls in a fixed order, once per process, which keeps its files
  // repeatable. Channels 0 and 8 share a generator.
  static std::uint32_t noise[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t& x = noise[channel % 8];
  x = x * 1664525u + 1013904223u;
  // The top 24 bits give 0 to 16777215, which dividing by 2^23 and subtracting 1 brings to -1 up
  // to just below 1. The three amplitudes add up to 0.65 at most.
  const double white = static_cast<double>(x >> 8) / 8388608.0 - 1.0;
  const double t = static_cast<double>(n) / rate;
  const double f = 220.0 + 137.0 * channel;
  return static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * f * t) + 0.2 * std::sin(2.0 * std::numbers::pi * 7.3 * f * t) + 0.05 * white);
}

int write(const std::string& path, int channels, int rate, long frames, const std::string& kind) {
  SF_INFO info{};
  info.channels = channels, info.samplerate = rate, info.format = format_for(path);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) fail(path + ": " + sf_strerror(nullptr));
  std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 0.0f);
  for (std::size_t n = 0; n < static_cast<std::size_t>(frames); ++n)
    for (int c = 0; c < channels; ++c) {
      float& s = samples[n * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
      // Channel 0 comes first in each frame, so "dual" can copy the sample just written to the
      // other channels. "silence" keeps the zeros the vector started with.
      if (kind == "signal") s = signal(c, n, rate);
      else if (kind == "dual") s = c == 0 ? signal(0, n, rate) : samples[n * static_cast<std::size_t>(channels)];
      else if (kind != "silence") fail("unknown signal kind " + kind);
    }
  if (sf_writef_float(file, samples.data(), frames) != frames) fail(path + ": short write");
  sf_close(file);
  return 0;
}

struct Channel {
  std::string path;
  std::optional<int> channel;
};

Channel channel_arg(const std::string& arg) {
  // Only digits after the last colon count as a channel: "a.wav:1" is channel 1 of a.wav, counted
  // from 0, while "a.wav:" and "C:\a.wav" are whole paths.
  const std::size_t colon = arg.rfind(':');
  if (colon == std::string::npos || colon + 1 == arg.size() ||
      arg.find_first_not_of("0123456789", colon + 1) != std::string::npos)
    return {arg, std::nullopt};
  return {arg.substr(0, colon), std::atoi(arg.c_str() + colon + 1)};
}

int compare(const std::string& a_arg, const std::string& b_arg, std::optional<double> scale) {
  const Channel a_spec = channel_arg(a_arg), b_spec = channel_arg(b_arg);
  const Audio a = load(a_spec.path), b = load(b_spec.path);
  if (a.rate != b.rate) fail("sample rates differ: " + std::to_string(a.rate) + " and " + std::to_string(b.rate));
  if (a.frames() != b.frames()) fail("lengths differ: " + std::to_string(a.frames()) + " and " + std::to_string(b.frames()));
  // With a channel on both sides the files may differ in channel count, since one channel is
  // compared with one; otherwise every channel is compared.
  if (a_spec.channel.has_value() != b_spec.channel.has_value()) fail("give a channel on both sides or on neither");
  if (!a_spec.channel && a.channels != b.channels) fail("channel counts differ");
  const int count = a_spec.channel ? 1 : a.channels;
  // SCALE is rounded to float once so that the product is a single-precision one, to be matched
  // bit for bit.
  const auto factor = static_cast<float>(scale.value_or(1.0));
  for (std::size_t n = 0; n < a.frames(); ++n)
    for (int k = 0; k < count; ++k) {
      const int ca = a_spec.channel.value_or(k), cb = b_spec.channel.value_or(k);
      if (ca >= a.channels || cb >= b.channels) fail("no such channel");
      const float x = a.at(n, ca);
      const float y = scale ? b.at(n, cb) * factor : b.at(n, cb);
      // Comparing bytes tells 0.0 from -0.0 and lets a NaN equal the same NaN, neither of which ==
      // would do.
      if (std::memcmp(&x, &y, sizeof x) != 0) {
        std::fprintf(stderr, "audio_tool: first difference at frame %zu, channel %d: %.9g and %.9g\n", n, ca,
                     static_cast<double>(x), static_cast<double>(y));
        return 1;
      }
    }
  return 0;
}

int describe(const std::string& path) {
  const Audio a = load(path);
  const char* container = "other";
  // The format word packs container and encoding together; each mask picks one, and a value not
  // listed prints as "other".
  switch (a.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: container = "wav"; break;
    case SF_FORMAT_AIFF: container = "aiff"; break;
    case SF_FORMAT_FLAC: container = "flac"; break;
    default: break;
  }
  const char* encoding = "other";
  switch (a.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT: encoding = "float"; break;
    case SF_FORMAT_PCM_16: encoding = "pcm16"; break;
    case SF_FORMAT_PCM_24: encoding = "pcm24"; break;
    default: break;
  }
  std::printf("%s %s %d ch %d Hz %zu frames\n", container, encoding, a.channels, a.rate, a.frames());
  return 0;
}

// The render tool's sweep: an event every STEP frames from 0 and one on the last frame, each
// holding the straight-line value from FROM at frame 0 to TO at the last frame.
int steps(const std::string& path, int channel, double from, double to, std::size_t step) {
  const Audio a = load(path);
  const std::size_t frames = a.frames();
  // An empty file has to stop here, since frames - 1 would wrap around below.
  if (frames == 0 || channel >= a.channels) fail("nothing to check");
  const std::size_t last = frames - 1;
  for (std::size_t n = 0; n < frames; ++n) {
    // Rounding n down to a multiple of step finds the latest event. With 10 frames and a step of 4
    // the events fall on 0, 4, 8 and 9, so frame 7 expects the value of frame 4 and frame 9 its
    // own.
    const std::size_t event = n == last ? last : n / step * step;
    // A single frame has no line to follow and would divide 0 by 0, so it holds FROM.
    const double value = last == 0 ? from : std::lerp(from, to, static_cast<double>(event) / static_cast<double>(last));
    const auto expected = static_cast<float>(value);
    const float got = a.at(n, channel);
    if (got != expected) {
      std::fprintf(stderr, "audio_tool: frame %zu holds %.9g, expected %.9g (event at frame %zu)\n", n,
                   static_cast<double>(got), static_cast<double>(expected), event);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 5 && args[0] == "write")
    return write(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), std::atol(args[4].c_str()),
                 args.size() > 5 ? args[5] : "signal");
  if ((args.size() == 3 || args.size() == 4) && args[0] == "compare")
    return compare(args[1], args[2], args.size() == 4 ? std::optional<double>(std::atof(args[3].c_str())) : std::nullopt);
  if (args.size() == 2 && args[0] == "describe") return describe(args[1]);
  if (args.size() == 6 && args[0] == "steps")
    return steps(args[1], std::atoi(args[2].c_str()), std::atof(args[3].c_str()), std::atof(args[4].c_str()),
                 static_cast<std::size_t>(std::atol(args[5].c_str())));
  // An unknown command or a wrong argument count ends here with status 1; fail() does not return.
  fail("usage: write PATH CHANNELS RATE FRAMES [signal|silence|dual] | compare A[:CH] B[:CH] [SCALE] | "
       "describe PATH | steps PATH CH FROM TO STEP");
}
