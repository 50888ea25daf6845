// The "clap.state" extension: the plug-in's values, zoom and editor UI facts travel with the
// host's project. Main thread.
#include "instance.hpp"

#include "varnel_clap/state_blob.hpp"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace varnel_clap {

namespace {

using Need = Instance::Need;

bool write_all(const clap_ostream_t* stream, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  int interruptions = 0;
  while (done < bytes.size()) {
    errno = 0;
    const std::int64_t n = stream->write(stream, bytes.data() + done, bytes.size() - done);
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
    if (n == 0) return true;
    if (n < 0) return false;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

bool save(const clap_plugin_t* plugin, const clap_ostream_t* stream) noexcept {
  return guarded(plugin, Need::Initialized, false, "state.save", [&](Instance& self) {
    auto editor = self.main().editor.try_borrow();
    if (!editor) {
      self.report(CLAP_LOG_ERROR, "editor state is busy");
      return false;
    }
    editor->pump();
    const std::vector<varnel::UiPair> pairs = editor->ui_state();
    const std::vector<std::uint8_t> bytes =
        encode_state(self.product().params(), editor->model().values(), pairs, self.main().zoom);
    if (stream == nullptr || stream->write == nullptr || !write_all(stream, bytes)) {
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
    auto decoded = decode_state(bytes, self.shared().ids);
    if (!decoded) {
      const std::string_view id = self.product().identity().id;
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(id.size()), id.data(), decoded.error().c_str());
      self.report(CLAP_LOG_ERROR, "invalid state (details on stderr)");
      return false;
    }
    {
      auto editor = self.main().editor.try_borrow();
      if (!editor) {
        self.report(CLAP_LOG_ERROR, "editor state is busy");
        return false;
      }
      editor->pump();
      std::vector<varnel_model::ParamValue> values;
      values.reserve(decoded->values.size());
      for (const auto& [index, value] : decoded->values) values.push_back({index, value});
      editor->handle_host(varnel_model::HostUpdate::all(std::move(values)));
      editor->restore_ui_state(decoded->ui);
    }
    const clap_host_t* host = self.host();
    if (host->get_extension != nullptr) {
      const auto* params = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
      if (params != nullptr && params->rescan != nullptr) params->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    }
    // An open window changes size only when the host agrees to the new size; a closed one
    // opens with the zoom later.
    if (decoded->zoom && *decoded->zoom != self.main().zoom) self.rezoom_through_host(*decoded->zoom);
    self.request_flush_if_wanted();
    return true;
  });
}

}  // namespace

const clap_plugin_state_t kStateExtension{save, load};

}  // namespace varnel_clap
