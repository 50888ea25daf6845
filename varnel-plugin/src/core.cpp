// The instance's lifecycle, parameter values and state blob on the main thread; activation
// hands the link to a processor and deactivation takes it back.
#include "varnel_plugin/core.hpp"

#include "varnel_plugin/state_blob.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace varnel_plugin {

namespace {

std::string unsupported_rate_message(double sample_rate) {
  // Plain digits for any rate a host could mean ("4000000", "3.5"), exponents beyond that.
  char number[64];
  const bool plain = std::fabs(sample_rate) < 1e15;
  const auto written = plain ? std::to_chars(number, number + sizeof number, sample_rate, std::chars_format::fixed)
                             : std::to_chars(number, number + sizeof number, sample_rate);
  return "sample rate " + std::string(number, written.ptr) + " Hz is not supported";
}

// Details go to standard error under the product's id; the host's log gets one short line.
void print_details(const Product& product, const std::string& what) {
  const std::string_view id = product.identity().id;
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(id.size()), id.data(), what.c_str());
}

}  // namespace

bool HostCalls::request_resize(std::uint32_t, std::uint32_t) noexcept { return false; }

Core::Core(const Product& product, HostCalls& host) noexcept : product_(product), host_(host) {}

Core::~Core() { destroy(); }

bool Core::init() {
  const std::span<const varnel_model::ParamSpec> table = product_.params();
  auto ids = ParamIds::build(table);
  if (!ids) {
    print_details(product_, ids.error());
    host_.log(Severity::Error, "invalid parameter table (details on stderr)");
    return false;
  }
  auto shared = std::make_unique<Shared>();
  shared->ids = std::move(ids).value();

  std::vector<float> defaults;
  defaults.reserve(table.size());
  for (const varnel_model::ParamSpec& spec : table) defaults.push_back(spec.default_value);

  // Queue room for any burst of editor edits between two blocks; overflow still recovers.
  constexpr std::size_t kQueueCapacity = 1024;
  auto [ui, end] = varnel_bridge::bridge_with_frame(defaults, kQueueCapacity, 0);

  auto main = std::make_unique<MainThread>();
  // The editor state exists before the first host call that reads a value.
  main->editor = varnel_core::SharedCell<varnel::EditorState>::adopt(
      product_.make_editor(std::make_unique<varnel_bridge::UiLink>(std::move(ui))));
  {
    // Presets from outside are checked against this product and version.
    auto editor = main->editor.try_borrow();
    editor->set_presets(product_.preset_store(), product_.factory_presets());
    if (!editor->presets.app_version) {
      editor->presets.app_version = varnel_model::AppVersion{std::string(product_.identity().name),
                                                             std::string(product_.identity().version)};
    }
  }
  main->link.emplace(std::move(end));
  shared_ = std::move(shared);
  main_ = std::move(main);
  return true;
}

void Core::destroy() noexcept {
  // Audio side first: it may refer to the link's queues.
  processor_.reset();
  activated_.store(false, std::memory_order_release);
  if (main_) close_editor(HostCalling::None);
  main_.reset();
  shared_.reset();
}

bool Core::activate(double sample_rate) {
  if (!main_->link) {
    host_.log(Severity::Error, "activated twice");
    return false;
  }
  // A rate outside float range, or none at all, never reaches the product.
  std::unique_ptr<varnel_bridge::Engine> engine;
  if (sample_rate > 0.0 && sample_rate <= static_cast<double>(std::numeric_limits<float>::max()))
    engine = product_.make_engine(static_cast<float>(sample_rate));
  if (!engine) {
    host_.log(Severity::HostMisbehaving, unsupported_rate_message(sample_rate).c_str());
    return false;
  }
  const auto table = product_.params();
  // Edits made while deactivated and not flushed yet reach the link first, so the engine
  // starts at the values the editor shows instead of gliding to them; the host hears of
  // them on the first pass that has an output.
  main_->link->ui_to_host(nullptr, nullptr);
  for (std::uint32_t i = 0; i < table.size(); ++i) engine->set_param(i, main_->link->seed(i));
  engine->reset();
  processor_ = std::make_unique<Processor>(Processor{std::move(engine), std::move(*main_->link), table});
  main_->link.reset();
  activated_.store(true, std::memory_order_release);
  return true;
}

void Core::deactivate() noexcept {
  if (!activated_.load(std::memory_order_acquire)) return;
  activated_.store(false, std::memory_order_release);
  shared_->processing.store(false, std::memory_order_relaxed);
  main_->link.emplace(std::move(processor_->link));
  processor_.reset();
}

std::optional<float> Core::value(std::uint32_t index) {
  // A busy editor means the host re-entered from inside an editor operation.
  auto editor = main_->editor.try_borrow();
  if (!editor) return std::nullopt;
  editor->pump();  // values the host sent through events reach the model first
  return editor->model().value(index);
}

void Core::flush_deactivated(const InputEvents& events, HostOutput* out) {
  if (!main_->link) return;
  main_->link->ui_to_host(out, nullptr);  // edits still reach the host and the next activation
  for (std::uint32_t i = 0; i < events.size(); ++i) {
    if (auto change = events.change(i)) main_->link->publish_host(change->index, change->value);
  }
  if (auto editor = main_->editor.try_borrow()) editor->pump();
}

std::optional<std::vector<std::uint8_t>> Core::save_state() {
  auto editor = main_->editor.try_borrow();
  if (!editor) {
    host_.log(Severity::Error, "editor state is busy");
    return std::nullopt;
  }
  editor->pump();
  const std::vector<varnel::UiPair> pairs = editor->ui_state();
  return encode_state(product_.params(), editor->model().values(), pairs, main_->zoom);
}

bool Core::load_state(std::span<const std::uint8_t> bytes) {
  auto decoded = decode_state(bytes, shared_->ids);
  if (!decoded) {
    print_details(product_, decoded.error());
    host_.log(Severity::Error, "invalid state (details on stderr)");
    return false;
  }
  {
    auto editor = main_->editor.try_borrow();
    if (!editor) {
      host_.log(Severity::Error, "editor state is busy");
      return false;
    }
    editor->pump();
    std::vector<varnel_model::ParamValue> values;
    values.reserve(decoded->values.size());
    for (const auto& [index, value] : decoded->values) values.push_back({index, value});
    editor->handle_host(varnel_model::HostUpdate::all(std::move(values)));
    editor->restore_ui_state(decoded->ui);
  }
  host_.values_changed();
  // An open window changes size only when the host agrees to the new size; a closed one
  // opens with the zoom later.
  if (decoded->zoom && *decoded->zoom != main_->zoom) rezoom_through_host(*decoded->zoom);
  request_flush_if_wanted();
  return true;
}

void Core::request_flush_if_wanted() noexcept {
  {
    // The borrow ends before the host is called: a host that flushes at once must find the
    // editor state free.
    auto editor = main_->editor.try_borrow();
    if (!editor || !editor->host_flush_wanted) return;
    editor->host_flush_wanted = false;
  }
  if (shared_->processing.load(std::memory_order_relaxed)) return;  // processing runs the link pass anyway
  host_.request_flush();
}

}  // namespace varnel_plugin
