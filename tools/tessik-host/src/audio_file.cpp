// libsndfile reading and writing, and the temporary-file-then-rename commit. Main thread.
#include "audio_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessik_host {

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

// Returns the part from the last dot on, dot included, with only ASCII letters lowered: "Take.WAV"
// gives ".wav", and "out." gives ".", which is not empty.
std::string lowercase_extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "mix.v2/out" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

bool is_read_format(int format) {
  // The mask drops the sample encoding and byte order bits, so a container passes whatever its
  // samples are stored as.
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:  // WAV past 4 GB
    case SF_FORMAT_AIFF:  // AIFF and AIFC
    case SF_FORMAT_FLAC:
      return true;
    default:
      return false;
  }
}

int sndfile_format(OutputFormat format) {
  switch (format) {
    case OutputFormat::WavFloat:
      return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case OutputFormat::AiffFloat:
      return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    case OutputFormat::Flac24:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  }
  // Reached only by a value outside the enum. 0 names no format, so the sf_format_check in create
  // turns it down.
  return 0;
}

const char* format_name(OutputFormat format) {
  switch (format) {
    case OutputFormat::WavFloat:
      return "32-bit float WAV";
    case OutputFormat::AiffFloat:
      return "32-bit float AIFF";
    case OutputFormat::Flac24:
      return "24-bit FLAC";
  }
  return "";
}

// errno describes the latest failed call, so use this before another system call can overwrite it.
std::string os_error() { return std::strerror(errno); }

}  // namespace

// Looks at the text of the path alone, so it can run before the destination exists.
Result<OutputFormat> output_format_for(const std::string& path) {
  const std::string ext = lowercase_extension(path);
  if (ext == ".wav") return OutputFormat::WavFloat;
  if (ext == ".aif" || ext == ".aiff") return OutputFormat::AiffFloat;
  if (ext == ".flac") return OutputFormat::Flac24;
  if (ext.empty()) return failure(path + ": no file extension to choose the format by; use .wav, .flac, .aif or .aiff");
  return failure(path + ": unsupported output format \"" + ext + "\"; use .wav, .flac, .aif or .aiff");
}

// Expects an info that open has checked: the casts to unsigned rely on a positive channel count
// and sample rate. A negative frame count becomes 0.
AudioReader::AudioReader(std::string path, SndfileHandle file, const SF_INFO& info)
    : path_(std::move(path)),
      file_(std::move(file)),
      channels_(static_cast<std::uint32_t>(info.channels)),
      sample_rate_(static_cast<std::uint32_t>(info.samplerate)),
      frames_(info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0) {}

Result<AudioReader> AudioReader::open(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return failure(path + ": no such file");
  // stat follows symbolic links, so a link to a regular file passes, while directories, pipes and
  // devices stop here.
  if (!S_ISREG(st.st_mode)) return failure(path + ": not a file");
  // libsndfile wants the format field zero when opening for reading, hence the braces.
  SF_INFO info{};
  SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
  // With no handle to ask, a null argument fetches the error of the failed open.
  if (!file) return failure(path + ": cannot read it as audio (" + sf_strerror(nullptr) + ")");
  if (!is_read_format(info.format)) return failure(path + ": unsupported file format; WAV, FLAC and AIFF are read");
  if (info.channels < 1 || info.channels > 2)
    return failure(path + ": " + std::to_string(info.channels) + " channels; only mono and stereo files are rendered");
  if (info.samplerate <= 0) return failure(path + ": invalid sample rate");
  return AudioReader(path, std::move(file), info);
}

Result<std::uint32_t> AudioReader::read(float* interleaved, std::uint32_t frames) {
  // Counts frames, not samples: 256 stereo frames need room for 512 floats.
  const sf_count_t got = sf_readf_float(file_.get(), interleaved, frames);
  // A short read is the end of the file unless libsndfile records an error.
  if (got < static_cast<sf_count_t>(frames) && sf_error(file_.get()) != SF_ERR_NO_ERROR)
    return failure(path_ + ": read error (" + sf_strerror(file_.get()) + ")");
  return static_cast<std::uint32_t>(got > 0 ? got : 0);
}

AudioWriter::AudioWriter(std::string path, std::string temp_path, SndfileHandle file)
    : path_(std::move(path)), temp_path_(std::move(temp_path)), file_(std::move(file)) {}

AudioWriter::AudioWriter(AudioWriter&& other) noexcept
    : path_(std::move(other.path_)), temp_path_(std::move(other.temp_path_)), file_(std::move(other.file_)) {
  // A moved-from string may keep its text, and the destructor of the old object would then delete
  // the file the new one is writing.
  other.temp_path_.clear();
}

AudioWriter::~AudioWriter() {
  if (temp_path_.empty()) return;
  file_.reset();
  unlink(temp_path_.c_str());
}

Result<AudioWriter> AudioWriter::create(const std::string& path, OutputFormat format, std::uint32_t sample_rate,
                                        std::uint32_t channels) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = static_cast<int>(channels);
  info.format = sndfile_format(format);
  if (!sf_format_check(&info))
    return failure(path + ": a " + format_name(format) + " file cannot hold " + std::to_string(channels) +
                   " channels at " + std::to_string(sample_rate) + " Hz");

  // Same directory as the destination, so the final rename stays on one file system and is atomic.
  const std::size_t slash = path.rfind('/');
  // "out.wav" gives ".", "/out.wav" gives "/" and "a/out.wav" gives "a", whose temporary name
  // starts with "a/.out.wav.".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (dir == "/" ? "/" : dir + "/") + "." + base + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return failure(path + ": cannot create a file in " + dir + " (" + os_error() + ")");
  temp.assign(name.data());
  // mkstemp makes the file private; the result should get the usual permissions of a new file.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
  // process. With 022 the file ends up 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);

  // Reopens the file by name, which keeps the permissions just set.
  SndfileHandle file(sf_open(temp.c_str(), SFM_WRITE, &info));
  if (!file) {
    const std::string why = sf_strerror(nullptr);
    // No AudioWriter owns the file yet, so no destructor would remove it.
    unlink(temp.c_str());
    return failure(path + ": cannot write it (" + why + ")");
  }
  // Float samples beyond ±1 would wrap around when converted to FLAC's integers.
  if (format == OutputFormat::Flac24) sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return AudioWriter(path, std::move(temp), std::move(file));
}

Status AudioWriter::write(const float* interleaved, std::uint32_t frames) {
  // A count below the request, as on a full disk, is a failure.
  if (sf_writef_float(file_.get(), interleaved, frames) != static_cast<sf_count_t>(frames))
    return failure(path_ + ": write error (" + sf_strerror(file_.get()) + ")");
  return {};
}

// Ends the writer's use, since the handle is gone afterwards. On either failure temp_path_ stays
// set, so the destructor removes the temporary file and the destination is left as it was.
Status AudioWriter::commit() {
  // FLAC finishes encoding on close, so its result counts too.
  if (sf_close(file_.release()) != 0) return failure(path_ + ": write error while closing the file");
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0)
    return failure(path_ + ": cannot replace it (" + os_error() + ")");
  // The temporary name no longer exists, and clearing it tells the destructor there is nothing to
  // remove.
  temp_path_.clear();
  return {};
}

}  // namespace tessik_host
