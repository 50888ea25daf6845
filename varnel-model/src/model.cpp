// Model, Edit and UndoStack: value changes, gestures, undo entries and host updates.
// Main thread only.
#include "varnel_model/model.hpp"

#include "varnel_core/internal_error.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace varnel_model {
namespace {

// Values are compared as their bit patterns, never with a tolerance: -0.0 differs from 0.0,
// and an equal write is a true no-op, so it neither logs nor forwards anything to the host.
bool same_bits(float a, float b) noexcept {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

std::uint8_t origin_code(EditOrigin origin) noexcept { return static_cast<std::uint8_t>(origin); }

}  // namespace

bool operator==(const ParamChange& a, const ParamChange& b) noexcept {
  return a.param == b.param && same_bits(a.before, b.before) && same_bits(a.after, b.after);
}

// ---- UndoStack ----

void UndoStack::begin_group(std::string label) {
  if (group_) return;
  group_.emplace();
  group_label_ = std::move(label);
}

void UndoStack::end_group() {
  if (!group_) return;
  UndoEntry entry = std::move(*group_);
  group_.reset();
  if (!entry.empty()) push(std::move(entry), std::exchange(group_label_, {}));
}

void UndoStack::push(UndoEntry entry, std::string label) {
  assert(!entry.empty());
  redo_.clear();
  redo_labels_.clear();
  undo_.push_back(std::move(entry));
  undo_labels_.push_back(std::move(label));
  while (undo_.size() > kLimit) {
    undo_.pop_front();
    undo_labels_.pop_front();
  }
}

void UndoStack::record(const ParamChange& change) {
  if (group_) {
    group_->push_back(change);
  } else {
    push(UndoEntry{change});
  }
}

void UndoStack::clear() noexcept {
  undo_.clear();
  redo_.clear();
  undo_labels_.clear();
  redo_labels_.clear();
}

std::optional<UndoEntry> UndoStack::take_undo() {
  if (undo_.empty()) return std::nullopt;
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  redo_labels_.push_back(std::move(undo_labels_.back()));
  undo_labels_.pop_back();
  return redo_.back();
}

std::optional<UndoEntry> UndoStack::take_redo() {
  if (redo_.empty()) return std::nullopt;
  // Not push(): redoing must keep the rest of the redo stack. Every entry on either side came
  // through push, so undo + redo never exceeds kLimit and no trim is needed.
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  undo_labels_.push_back(std::move(redo_labels_.back()));
  redo_labels_.pop_back();
  return undo_.back();
}

// ---- Edit ----

void Edit::begin(std::uint32_t param) { model_->begin(param, origin_); }

void Edit::set(std::uint32_t param, float value) { model_->set(param, value, origin_); }

void Edit::set_normalized(std::uint32_t param, float x) {
  // denormalize lets a NaN through (or, on a bipolar skewed taper, turns it into max).
  if (std::isnan(x)) return;
  model_->set(param, model_->spec(param).denormalize(x), origin_);
}

void Edit::end(std::uint32_t param) { model_->end(param, origin_); }

void Edit::reset(std::uint32_t param) {
  model_->begin(param, origin_);  // does nothing when a drag already holds the gesture
  model_->set(param, model_->spec(param).default_value, origin_);
  model_->end(param, origin_);
}

void Edit::group(std::span<const float> values, std::string label) {
  assert(values.size() == model_->param_count());
  const std::uint32_t n =
      static_cast<std::uint32_t>(std::min<std::size_t>(values.size(), model_->param_count()));
  model_->history_.begin_group(std::move(label));
  for (std::uint32_t p = 0; p < n; ++p) {
    if (same_bits(values[p], model_->values_[p])) continue;
    model_->begin(p, origin_);
    model_->set(p, values[p], origin_);
    model_->end(p, origin_);
  }
  model_->history_.end_group();
}

void Edit::request(const EditorAction& action) { model_->actions_.push_back(action); }

// ---- Model ----

Model::Model(std::span<const ParamSpec> specs)
    : values_(specs.size()), gestures_(specs.size()), specs_(specs) {
  if (specs.size() > std::numeric_limits<std::uint32_t>::max()) {
    varnel_core::internal_error("parameter table has more entries than a u32 index reaches");
  }
  for (std::size_t p = 0; p < specs.size(); ++p) {
    values_[p] = specs[p].clamp(specs[p].default_value);
    // set() ignores NaN, so a NaN default could never be left again; it is a table fault.
    if (std::isnan(values_[p])) varnel_core::internal_error("parameter default is NaN");
  }
}

const ParamSpec& Model::spec(std::uint32_t param) const noexcept {
  assert(param < param_count());
  return specs_[param];
}

float Model::value(std::uint32_t param) const noexcept {
  assert(param < param_count());
  return values_[param];
}

float Model::normalized(std::uint32_t param) const noexcept { return spec(param).normalize(value(param)); }

const Gesture& Model::gesture(std::uint32_t param) const noexcept {
  assert(param < param_count());
  return gestures_[param];
}

bool Model::has_open_gesture() const noexcept {
  return std::any_of(gestures_.begin(), gestures_.end(), [](const Gesture& g) { return g.is_open(); });
}

void Model::log_event(EventKind kind, EditOrigin origin, std::uint32_t param) {
  log_.append(ModelEvent{kind, origin, param, values_[param]});
}

void Model::begin(std::uint32_t param, EditOrigin origin) {
  assert(param < param_count());
  Gesture& g = gestures_[param];
  if (g.is_open()) return;
  g.start = values_[param];
  g.origin_code = origin_code(origin);
  log_event(EventKind::Begin, origin, param);
}

void Model::set(std::uint32_t param, float value, EditOrigin origin) {
  assert(param < param_count());
  // ParamSpec::clamp passes NaN through; stored, it would reach the engine, the host and the
  // saved state. No caller means it, so it changes nothing.
  if (std::isnan(value)) return;
  const float v = specs_[param].clamp(value);
  if (same_bits(v, values_[param])) return;
  values_[param] = v;
  log_event(EventKind::Set, origin, param);
}

void Model::end(std::uint32_t param, EditOrigin origin) {
  assert(param < param_count());
  Gesture& g = gestures_[param];
  if (!g.is_open()) return;
  const bool by_user = g.origin() == EditOrigin::User;
  g.origin_code = Gesture::kClosed;
  log_event(EventKind::End, origin, param);
  if (by_user && !same_bits(values_[param], g.start)) {
    history_.record(ParamChange{param, g.start, values_[param]});
  }
}

void Model::replay(std::uint32_t param, float value) {
  begin(param, EditOrigin::Replay);
  set(param, value, EditOrigin::Replay);
  end(param, EditOrigin::Replay);
}

bool Model::undo() {
  if (has_open_gesture()) return false;
  const std::optional<UndoEntry> entry = history_.take_undo();
  if (!entry) return false;
  for (auto it = entry->rbegin(); it != entry->rend(); ++it) replay(it->param, it->before);
  return true;
}

bool Model::redo() {
  if (has_open_gesture()) return false;
  const std::optional<UndoEntry> entry = history_.take_redo();
  if (!entry) return false;
  for (const ParamChange& c : *entry) replay(c.param, c.after);
  return true;
}

void Model::apply_host(const HostUpdate& update) {
  if (const auto* one = std::get_if<HostUpdate::One>(&update.content)) {
    // Host data never reaches an assertion: an index the table does not have is dropped.
    if (one->param < param_count()) set(one->param, one->value, EditOrigin::Host);
    return;
  }

  const auto& all = std::get<HostUpdate::All>(update.content);
  std::vector<float> loaded(values_.size());
  for (std::size_t p = 0; p < specs_.size(); ++p) loaded[p] = specs_[p].default_value;
  for (const ParamValue& pair : all.pairs) {
    if (pair.param < param_count() && std::isfinite(pair.value)) loaded[pair.param] = pair.value;
  }
  for (std::uint32_t p = 0; p < param_count(); ++p) set(p, loaded[p], EditOrigin::Host);

  // The old entries would restore values from before the load.
  history_.clear();
  // A drag that spans the load records only what the user changes after it.
  for (std::uint32_t p = 0; p < param_count(); ++p) {
    if (gestures_[p].is_open()) gestures_[p].start = values_[p];
  }
}

std::vector<EditorAction> Model::take_actions() { return std::exchange(actions_, {}); }

}  // namespace varnel_model
