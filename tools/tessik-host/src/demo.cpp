// `tessik-host demo PLUGIN.clap`: what a fresh install runs. With a display, the editor in a
// window until the user closes it; without one, a short render of a generated phrase, so the
// install still shows the plug-in working.
#include "audio_file.hpp"
#include "commands.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace tessik_host {

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr double kSeconds = 3.0;

// A plucked minor chord, one note every half second, with a low sine underneath: something
// with bass, middle and highs for the three bands to work on.
std::vector<float> demo_phrase() {
  const auto frames = static_cast<std::size_t>(kRate * kSeconds);
  std::vector<float> out(frames * 2, 0.0f);
  constexpr double kNotes[] = {220.0, 261.63, 329.63, 440.0, 523.25, 659.26};
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double l = 0.25 * std::sin(2 * std::numbers::pi * 55.0 * t);
    double r = l;
    for (std::size_t n = 0; n < std::size(kNotes); ++n) {
      const double start = 0.5 * static_cast<double>(n) * kSeconds / 3.0;
      if (t < start) continue;
      const double age = t - start;
      // A sawtooth's brightness with a fast decay, alternating left and right.
      const double phase = std::fmod(kNotes[n] * age, 1.0);
      const double note = 0.18 * (2.0 * phase - 1.0) * std::exp(-3.0 * age);
      (n % 2 == 0 ? l : r) += note;
      (n % 2 == 0 ? r : l) += 0.5 * note;
    }
    out[2 * i] = static_cast<float>(l);
    out[2 * i + 1] = static_cast<float>(r);
  }
  return out;
}

}  // namespace

int demo(const DemoOptions& options) {
  if (display_available()) {
    std::printf("Opening the editor; close its window to finish.\n");
    std::fflush(stdout);
    GuiOptions gui_options;
    gui_options.plugin_path = options.plugin_path;
    return gui(gui_options);
  }
  std::printf("No X display (DISPLAY is unset or cannot be opened): skipping the editor window.\n");
  const std::string input = options.output_path + ".input.wav";
  {
    auto writer = AudioWriter::create(input, OutputFormat::WavFloat, kRate, 2);
    if (!writer) {
      std::fprintf(stderr, "tessik-host: %s\n", writer.error().c_str());
      return 1;
    }
    const std::vector<float> phrase = demo_phrase();
    if (auto w = writer->write(phrase.data(), static_cast<std::uint32_t>(phrase.size() / 2)); !w) {
      std::fprintf(stderr, "tessik-host: %s\n", w.error().c_str());
      return 1;
    }
    if (auto c = writer->commit(); !c) {
      std::fprintf(stderr, "tessik-host: %s\n", c.error().c_str());
      return 1;
    }
  }
  RenderOptions render_options;
  render_options.plugin_path = options.plugin_path;
  render_options.input_path = input;
  render_options.output_path = options.output_path;
  render_options.report = false;
  const int status = render(render_options);
  std::remove(input.c_str());
  if (status == 0)
    std::printf("Rendered %.0f s of a demo phrase through the plug-in: %s\n", kSeconds, options.output_path.c_str());
  return status;
}

}  // namespace tessik_host
