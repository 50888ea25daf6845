// `tessik-host info PLUGIN.clap`: what a host learns on scanning a plug-in.
#include "commands.hpp"
#include "host.hpp"
#include "plugin_library.hpp"

#include <cstdio>
#include <string>

namespace tessik_host {

namespace {

// Extensions a host of ours may ask for; the instance's answers are listed.
constexpr const char* kKnownExtensions[] = {
    CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_LATENCY,         CLAP_EXT_PARAMS,
    CLAP_EXT_STATE,       CLAP_EXT_GUI,        CLAP_EXT_TIMER_SUPPORT,   CLAP_EXT_POSIX_FD_SUPPORT,
};

// Each word brings its own leading space, so the result can follow the port type directly: both
// bits set give " main 64-bit", neither gives an empty string and the line simply ends.
std::string port_flags(std::uint32_t flags) {
  std::string text;
  if (flags & CLAP_AUDIO_PORT_IS_MAIN) text += " main";
  if (flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) text += " 64-bit";
  return text;
}

// Covers one side, so info calls it twice. The extension pointer arrives unchecked and may be
// null; a missing callback counts as having no ports.
void print_audio_ports(const clap_plugin_t* plugin, const clap_plugin_audio_ports_t* ports, bool is_input) {
  const char* side = is_input ? "in" : "out";
  if (ports == nullptr || ports->count == nullptr || ports->get == nullptr) {
    std::printf("  audio %-4s none\n", side);
    return;
  }
  const std::uint32_t n = ports->count(plugin, is_input);
  if (n == 0) std::printf("  audio %-4s none\n", side);
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_audio_port_info_t info{};
    // A port the plug-in refuses to describe is skipped without a line, so fewer than n lines can
    // appear.
    if (!ports->get(plugin, i, is_input, &info)) continue;
    // The plug-in fills this array; ending it here bounds the %s below even when the name uses
    // every byte.
    info.name[CLAP_NAME_SIZE - 1] = '\0';
    std::printf("  audio %-4s %u: \"%s\", %u channels, %s%s\n", side, info.id, info.name, info.channel_count,
                info.port_type != nullptr ? info.port_type : "unspecified", port_flags(info.flags).c_str());
  }
}

// A plain value as a user would type it back ("0.5", "20", "-24").
std::string number_text(double value) {
  // Nine significant digits round 0.1 back to "0.1" and %g drops trailing zeros, so 20.0 prints as
  // "20". The longest finite result, such as -1.23456789e-308, takes 16 characters and fits.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

void print_params(const clap_plugin_t* plugin) {
  const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  if (params == nullptr || params->count == nullptr || params->get_info == nullptr) {
    std::printf("  parameters  none (no clap.params extension)\n");
    return;
  }
  const std::uint32_t count = params->count(plugin);
  std::printf("  parameters  %u\n", count);
  std::printf("    %4s  %-22s %-24s %s\n", "id", "name", "range", "default");
  for (std::uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    if (!params->get_info(plugin, i, &info)) continue;
    info.name[CLAP_NAME_SIZE - 1] = '\0';
    // Starts empty and is closed again after the call, so it is a valid string whatever
    // value_to_text wrote; it is printed only when the call succeeded.
    char text[128] = "";
    const bool has_text = params->value_to_text != nullptr &&
                          params->value_to_text(plugin, info.id, info.default_value, text, sizeof text);
    text[sizeof text - 1] = '\0';
    // The quotes are joined on first so that the column width pads the quoted name as a whole,
    // with no blanks inside the quotes.
    const std::string name = "\"" + std::string(info.name) + "\"";
    const std::string range = number_text(info.min_value) + " to " + number_text(info.max_value);
    // The last three pieces are either bracket, text and bracket or three empty strings: a default
    // of 0 whose text is Mono prints as 0 ("Mono").
    std::printf("    %4u  %-22s %-24s %s%s%s%s\n", info.id, name.c_str(), range.c_str(),
                number_text(info.default_value).c_str(), has_text ? " (\"" : "", has_text ? text : "",
                has_text ? "\")" : "");
  }
}

}  // namespace

// Returns 1 when the library cannot be opened or any plug-in in it fails, yet a failed plug-in
// only sets the status and the loop goes on to describe the others.
int info(const std::string& path, bool with_params) {
  auto library = PluginLibrary::open(path);
  if (!library) {
    std::fprintf(stderr, "tessik-host: %s\n", library.error().c_str());
    return 1;
  }
  const clap_plugin_entry_t& entry = library->entry();
  const clap_plugin_factory_t& factory = library->factory();
  std::printf("%s\n  clap %u.%u.%u\n", path.c_str(), entry.clap_version.major, entry.clap_version.minor,
              entry.clap_version.revision);
  const std::uint32_t count = factory.get_plugin_count(&factory);
  std::printf("  plug-ins %u\n", count);
  int status = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const clap_plugin_descriptor_t* d = factory.get_plugin_descriptor(&factory, k);
    if (d == nullptr || d->id == nullptr) {
      std::fprintf(stderr, "tessik-host: %s: plug-in %u has no descriptor\n", path.c_str(), k);
      status = 1;
      continue;
    }
    const auto text = [](const char* s) { return s != nullptr ? s : ""; };
    std::printf("\nid          %s\nname        %s\nvendor      %s\nversion     %s\n", d->id, text(d->name),
                text(d->vendor), text(d->version));
    std::printf("features   ");
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f) std::printf(" %s", *f);
    std::printf("\n");

    // One host per plug-in, declared before the instance so that it is still there when destroy
    // runs at the end of the pass.
    Host host;
    const clap_plugin_t* plugin = factory.create_plugin(&factory, host.clap(), d->id);
    // init runs only on a non-null instance, and one whose init failed must still be destroyed.
    if (plugin == nullptr || !plugin->init(plugin)) {
      std::fprintf(stderr, "tessik-host: %s: could not create and initialise \"%s\"\n", path.c_str(), d->id);
      if (plugin != nullptr) plugin->destroy(plugin);
      status = 1;
      continue;
    }
    std::printf("extensions ");
    for (const char* id : kKnownExtensions)
      if (plugin->get_extension(plugin, id) != nullptr) std::printf(" %s", id);
    std::printf("\n");

    const auto* audio = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
    print_audio_ports(plugin, audio, true);
    print_audio_ports(plugin, audio, false);

    const auto* notes = static_cast<const clap_plugin_note_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_NOTE_PORTS));
    const bool has_notes = notes != nullptr && notes->count != nullptr;
    std::printf("  note ports  in %u, out %u\n", has_notes ? notes->count(plugin, true) : 0u,
                has_notes ? notes->count(plugin, false) : 0u);

    // The instance is never activated, so this is the latency it reports right after init.
    const auto* latency = static_cast<const clap_plugin_latency_t*>(plugin->get_extension(plugin, CLAP_EXT_LATENCY));
    if (latency != nullptr && latency->get != nullptr) {
      std::printf("  latency     %u samples\n", latency->get(plugin));
    } else {
      std::printf("  latency     not reported\n");
    }
    if (with_params) print_params(plugin);
    plugin->destroy(plugin);
  }
  return status;
}

}  // namespace tessik_host
