// Model: the editor's copy of every parameter value, the only place where a value changes.
// Every change goes through an Edit, is logged, and a user gesture becomes an undo entry.
// Main thread only; nothing is locked or atomic.
#pragma once

#include "varnel_model/event_log.hpp"
#include "varnel_model/param.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace varnel_model {

// The gesture open on one parameter, if any.
struct Gesture {
  static constexpr std::uint8_t kClosed = 3;  // origin byte meaning "no gesture"

  float start = 0.0f;  // the value when the gesture opened
  std::uint8_t origin_code = kClosed;

  bool is_open() const noexcept { return origin_code != kClosed; }
  // The origin of the edit that opened it; none when closed.
  std::optional<EditOrigin> origin() const noexcept {
    if (!is_open()) return std::nullopt;
    return static_cast<EditOrigin>(origin_code);
  }
};

struct ParamChange {
  std::uint32_t param = 0;
  float before = 0.0f;
  float after = 0.0f;

  // Bit for bit.
  friend bool operator==(const ParamChange& a, const ParamChange& b) noexcept;
};

// One undo step: never empty, changes in the order they were made.
using UndoEntry = std::vector<ParamChange>;

// Undo queue (oldest at the front), redo stack and the group being collected.
class UndoStack {
 public:
  static constexpr std::size_t kLimit = 100;  // undo entries kept

  // Opens an empty group; groups do not nest, so inside one this does nothing. `label` names
  // what the entry does (a preset's name) for the editor's Undo and Redo items.
  void begin_group(std::string label = {});
  // Closes the group and pushes it when it holds a change; without an open group, nothing.
  void end_group();
  bool is_group_open() const noexcept { return group_.has_value(); }

  // Empties the redo stack, appends `entry` and drops the oldest beyond kLimit.
  void push(UndoEntry entry, std::string label = {});
  // Appends to the open group, else pushes an entry of this one change.
  void record(const ParamChange& change);
  // Empties the undo queue and the redo stack; an open group stays open.
  void clear() noexcept;

  // Moves the newest undo entry onto the redo stack and returns it; none when there is none.
  std::optional<UndoEntry> take_undo();
  // Moves the top redo entry back onto the undo queue (the redo stack below it stays and the
  // queue is not trimmed) and returns it; none when there is none.
  std::optional<UndoEntry> take_redo();

  const std::deque<UndoEntry>& undo_entries() const noexcept { return undo_; }
  // Most recently undone last.
  const std::vector<UndoEntry>& redo_entries() const noexcept { return redo_; }
  // The label of the entry the next undo (redo) would replay; empty when it has none or
  // there is nothing to undo (redo).
  std::string_view undo_label() const noexcept { return undo_labels_.empty() ? std::string_view{} : undo_labels_.back(); }
  std::string_view redo_label() const noexcept { return redo_labels_.empty() ? std::string_view{} : redo_labels_.back(); }

 private:
  std::deque<UndoEntry> undo_;
  std::vector<UndoEntry> redo_;
  std::optional<UndoEntry> group_;
  // One label per entry, in step with undo_ and redo_.
  std::deque<std::string> undo_labels_;
  std::vector<std::string> redo_labels_;
  std::string group_label_;
};

struct ParamValue {
  std::uint32_t param = 0;
  float value = 0.0f;  // plain
};

// A change that came from the host.
struct HostUpdate {
  // One value the host changed.
  struct One {
    std::uint32_t param = 0;
    float value = 0.0f;
  };
  // A complete state the host loaded. Pairs with an index beyond the table or a value that is
  // not finite are ignored; parameters left out return to their defaults.
  struct All {
    std::vector<ParamValue> pairs;
  };

  std::variant<One, All> content;

  static HostUpdate one(std::uint32_t param, float value) { return {One{param, value}}; }
  static HostUpdate all(std::vector<ParamValue> pairs) { return {All{std::move(pairs)}}; }
  bool is_all() const noexcept { return std::holds_alternative<All>(content); }
};

// A request a binding queues for the editor view, which takes them all after each control
// event. The view gives the kinds and fields their meaning.
struct EditorAction {
  std::uint8_t kind = 0;
  std::uint8_t arg = 0;
  std::uint16_t control = 0;
  std::uint32_t index = 0;
  std::uint64_t value = 0;
};

class Model;

// A handle on the model that says who makes the changes: made on the spot, cheap to copy,
// holds nothing else. Parameter indices must be below the model's param_count().
class Edit {
 public:
  Edit(Model& model, EditOrigin origin) noexcept : model_(&model), origin_(origin) {}

  EditOrigin origin() const noexcept { return origin_; }
  const Model& model() const noexcept { return *model_; }

  // Opens a gesture (start = current value) and logs Begin. A gesture already open on the
  // parameter keeps its first opener's origin and start, and nothing is logged.
  void begin(std::uint32_t param);
  // Clamps and rounds `value` (plain) through its ParamSpec; stores and logs Set only when the
  // result differs bit for bit. Needs no gesture. A NaN is ignored.
  void set(std::uint32_t param, float value);
  // `x` on the 0..1 scale through its ParamSpec's denormalize, then as set. A NaN is ignored.
  void set_normalized(std::uint32_t param, float x);
  // Closes the gesture and logs End; nothing without an open gesture. A gesture opened by the
  // user that moved the value records (start, current) as an undo change.
  void end(std::uint32_t param);
  // A complete gesture to the default: begin (unless one is open), set, end. Closing a drag
  // in progress records the change from that drag's start.
  void reset(std::uint32_t param);
  // One plain value per parameter: every parameter whose value differs bit for bit gets
  // begin, set and end, all collected into one undo entry labelled `label`. Presets load
  // this way.
  void group(std::span<const float> values, std::string label = {});
  // Queues a request for the editor view.
  void request(const EditorAction& action);

 private:
  Model* model_;
  EditOrigin origin_;
};

class Model {
 public:
  // Every value starts at its clamped default. `specs` is the product's static table and must
  // outlive the model; a NaN default stops with an internal error.
  explicit Model(std::span<const ParamSpec> specs);

  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  Model(Model&&) = default;
  Model& operator=(Model&&) = default;

  Edit edit(EditOrigin origin) noexcept { return Edit(*this, origin); }

  std::uint32_t param_count() const noexcept { return static_cast<std::uint32_t>(values_.size()); }
  std::span<const ParamSpec> specs() const noexcept { return specs_; }
  const ParamSpec& spec(std::uint32_t param) const noexcept;
  // Plain value.
  float value(std::uint32_t param) const noexcept;
  // The value on the 0..1 scale of its spec's taper.
  float normalized(std::uint32_t param) const noexcept;
  std::span<const float> values() const noexcept { return values_; }
  const Gesture& gesture(std::uint32_t param) const noexcept;
  bool has_open_gesture() const noexcept;

  // Replays the newest undo entry last change first with the before values; false (and no
  // change) while any gesture is open or when there is nothing to undo.
  bool undo();
  // Replays the most recently undone entry first change first with the after values; false
  // (and no change) while any gesture is open or when there is nothing to redo.
  bool redo();
  // One recorded change applied as a complete gesture with origin Replay: Begin, Set when the
  // value changes, End. Records nothing.
  void replay(std::uint32_t param, float value);

  // Host values: logged with origin Host, never an undo entry. One with an index beyond the
  // table is ignored. All sets every parameter, empties undo and redo, and rebases open
  // gestures so a drag across the load records only what follows it.
  void apply_host(const HostUpdate& update);

  const EventLog& log() const noexcept { return log_; }
  // Compacts the log with every consumer's cursor (see EventLog::compact).
  void compact_log(std::span<const std::uint64_t> cursors) noexcept { log_.compact(cursors); }
  // Gives back the log's storage after a burst (see EventLog::trim).
  void trim_log() { log_.trim(); }

  const UndoStack& history() const noexcept { return history_; }

  // The queued editor actions, oldest first; the list is left empty.
  std::vector<EditorAction> take_actions();

 private:
  friend class Edit;

  void begin(std::uint32_t param, EditOrigin origin);
  void set(std::uint32_t param, float value, EditOrigin origin);
  void end(std::uint32_t param, EditOrigin origin);
  void log_event(EventKind kind, EditOrigin origin, std::uint32_t param);

  std::vector<float> values_;
  std::vector<Gesture> gestures_;
  EventLog log_;
  UndoStack history_;
  std::vector<EditorAction> actions_;
  std::span<const ParamSpec> specs_;
};

}  // namespace varnel_model
