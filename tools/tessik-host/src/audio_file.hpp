// Audio files in and out through libsndfile, streamed block by block. Main thread.
// Written files appear complete or not at all: the data goes to a temporary file next to the
// destination, which is renamed over it only after the last block has been written.
#pragma once

#include "varnel_core/result.hpp"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tessik_host {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Chosen by the destination's extension: .wav and .aif/.aiff hold 32-bit float, .flac 24-bit
// integers (FLAC has no float samples).
enum class OutputFormat { WavFloat, AiffFloat, Flac24 };
varnel_core::Result<OutputFormat> output_format_for(const std::string& path);

// A WAV, FLAC or AIFF file with one or two channels, read as float (integer formats scaled to ±1).
class AudioReader {
 public:
  static varnel_core::Result<AudioReader> open(const std::string& path);

  std::uint32_t channels() const { return channels_; }
  std::uint32_t sample_rate() const { return sample_rate_; }
  std::uint64_t frames() const { return frames_; }  // as the header announces it

  // Reads up to `frames` interleaved frames into `interleaved`; the count read, 0 at the end.
  varnel_core::Result<std::uint32_t> read(float* interleaved, std::uint32_t frames);

 private:
  AudioReader(std::string path, SndfileHandle file, const SF_INFO& info);

  std::string path_;
  SndfileHandle file_;
  std::uint32_t channels_;
  std::uint32_t sample_rate_;
  std::uint64_t frames_;
};

class AudioWriter {
 public:
  // Creates the temporary file next to `path`; fails when the format cannot hold the rate or
  // channel count or the directory takes no new file.
  static varnel_core::Result<AudioWriter> create(const std::string& path, OutputFormat format,
                                                 std::uint32_t sample_rate, std::uint32_t channels);

  AudioWriter(AudioWriter&& other) noexcept;
  AudioWriter& operator=(AudioWriter&&) = delete;
  AudioWriter(const AudioWriter&) = delete;
  ~AudioWriter();  // removes the temporary file unless committed

  varnel_core::Status write(const float* interleaved, std::uint32_t frames);
  // Finishes the file and renames it onto the destination.
  varnel_core::Status commit();

 private:
  AudioWriter(std::string path, std::string temp_path, SndfileHandle file);

  std::string path_;
  std::string temp_path_;  // empty once committed or moved from
  SndfileHandle file_;
};

}  // namespace tessik_host
