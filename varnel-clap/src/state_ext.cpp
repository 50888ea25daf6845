// The "clap.state" extension: the plug-in's values, zoom and editor UI facts travel with the
// host's project. Main thread.
#include "instance.hpp"

#include <cerrno>
#include <optional>
#include <vector>

namespace varnel_clap {

namespace {

using Need = Instance::Need;

// Saves the core's state as one block of bytes and restores it from one, over the host's streams.
// Streams may move fewer bytes than asked, so both helpers loop until all bytes are written or the
// stream ends. Failed stream transfers are logged through the instance and returned as false.
bool write_all(const clap_ostream_t* stream, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  int interruptions = 0;
  while (done < bytes.size()) {
    // Cleared so that an EINTR left by an earlier call is not taken for this one's.
    errno = 0;
    const std::int64_t n = stream->write(stream, bytes.data() + done, bytes.size() - done);
    // The count covers the whole write and is not reset by progress: 99 interruptions are retried,
    // the 100th fails.
    if (n < 0 && errno == EINTR && ++interruptions < 100) continue;
    if (n <= 0) return false;  // an error, or a stream that takes nothing: it would never finish
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(const clap_istream_t* stream, std::vector<std::uint8_t>& bytes) {
  std::uint8_t chunk[4096];
  for (;;) {
    const std::int64_t n = stream->read(stream, chunk, sizeof chunk);
    // Zero marks the end of the stream, so an empty stream succeeds with no bytes.
    if (n == 0) return true;
    if (n < 0) return false;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

bool save(const clap_plugin_t* plugin, const clap_ostream_t* stream) noexcept {
  return guarded(plugin, Need::Initialized, false, "state.save", [&](Instance& self) {
    const std::optional<std::vector<std::uint8_t>> bytes = self.core().save_state();
    if (!bytes) return false;
    if (stream == nullptr || stream->write == nullptr || !write_all(stream, *bytes)) {
      self.report(CLAP_LOG_ERROR, "could not write state");
      return false;
    }
    return true;
  });
}

bool load(const clap_plugin_t* plugin, const clap_istream_t* stream) noexcept {
  return guarded(plugin, Need::Initialized, false, "state.load", [&](Instance& self) {
    std::vector<std::uint8_t> bytes;
    if (stream == nullptr || stream->read == nullptr || !read_all(stream, bytes)) {
      self.report(CLAP_LOG_ERROR, "could not read state");
      return false;
    }
    // Reached only with the complete stream in hand; a read that fails halfway never touches the
    // core.
    return self.core().load_state(bytes);
  });
}

}  // namespace

const clap_plugin_state_t kStateExtension{save, load};

}  // namespace varnel_clap
