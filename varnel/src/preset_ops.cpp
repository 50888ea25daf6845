// The editor's preset operations: loading, stepping, saving, importing, drops and random
// presets. Main thread; the store is borrowed for one call at a time.
#include "varnel/editor_state.hpp"
#include "varnel/preset_library.hpp"
#include "varnel/text_file.hpp"
#include "varnel_core/utf8.hpp"

#include <filesystem>

namespace varnel {

using varnel_bridge::Message;
using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;
using varnel_model::EditOrigin;
using varnel_model::Preset;

namespace {

// The store is borrowed for one call at a time. Only a call made from inside another store
// call (a re-entrant host or store callback) finds it borrowed; it fails with this.
Status busy() { return failure(std::string(kStoreBusy)); }

std::string in_quotes(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

}  // namespace

// ---- the generator ----

PresetRng PresetRng::seeded(std::uint64_t value) noexcept {
  // A SplitMix64 step, which spreads neighbouring seeds such as 1 and 2 over the whole 64 bits
  // before xorshift starts from them.
  std::uint64_t z = value + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return PresetRng(z == 0 ? 1 : z);  // xorshift never leaves 0
}

// This is xorshift64*: the shifts advance the state, and the product is handed out without being
// stored. The shifts and the odd factor both map non-zero to non-zero, so 0 is not among the
// results.
std::uint64_t PresetRng::next() noexcept {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Du;
}

// Writes the low 25 bits as five base-32 digits, highest first; higher bits do not show. Seed 33
// is 1 * 32 + 1 and gives "00011".
std::string seed_text(std::uint32_t seed) {
  // The letters I, L, O and U are absent, so a digit is not mistaken for a letter when a seed is
  // read aloud or copied.
  static constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string text(5, '0');
  for (unsigned k = 0; k < 5; ++k) text[k] = kCrockford[(seed >> (20 - 5 * k)) & 31u];
  return text;
}

// ---- installing ----

void EditorState::set_presets(std::unique_ptr<PresetStore> store, std::span<const FactoryPreset> factory) {
  // A null store becomes an empty cell, which the operations below test for before they borrow.
  // The factory presets come as a span, so their owner must keep them alive for as long as the
  // editor uses them.
  presets.store = store ? varnel_core::SharedCell<PresetStore>::adopt(std::move(store)) : varnel_core::SharedCell<PresetStore>();
  presets.factory_presets = factory;
}

void EditorState::set_preset_io(std::shared_ptr<PresetIo> io) { presets.io = std::move(io); }

void EditorState::set_text_prompt(std::shared_ptr<TextPrompt> prompt) { presets.text_prompt = std::move(prompt); }

std::optional<PresetSetup> EditorState::preset_setup() const {
  // The new SharedStore wraps the same cell, so its holder and this editor work on one store, and
  // either may find it borrowed by the other.
  if (!presets.store) return std::nullopt;
  return PresetSetup{std::make_unique<SharedStore>(presets.store), presets.factory_presets};
}

// ---- loading ----

void EditorState::load_preset(const Preset& preset) {
  // The order of steps counts here: pending edits first, then the load notice, then the new values
  // as one group. The name is set and the modified flag cleared at the end, but `place` is left
  // alone, so callers set or reset it after this returns. A suggested folder must also be set
  // afterwards, since it is cleared here.
  presets.suggested_folder.reset();
  presets.comment = preset.comment;
  const std::vector<float> values = preset.values_for(model_.specs());
  flush_engine();  // earlier edits reach the engine before the load notice
  link_->send(Message::preset_load());
  host_flush_wanted = true;
  {
    // While loading, the flush does not mark the preset modified.
    struct Loading {
      // A guard object, so the flag comes down again even if the edit or the flush leaves by an
      // exception.
      bool& flag;
      explicit Loading(bool& f) : flag(f) { flag = true; }
      ~Loading() { flag = false; }
    } loading(presets.loading);
    model_.edit(EditOrigin::User).group(values, preset.name);
    // Has to run while the guard is alive. Left for a later flush, the loaded values would arrive
    // with the flag down and count as a change to the preset.
    flush_engine();
  }
  presets.name = preset.name;
  presets.modified = false;
}

// Loads a preset that stores no values of its own. The name "Init" serves the edit and is then
// cleared, because a session without a name is shown and exported as Init anyway.
void EditorState::init_preset() {
  Preset init;
  init.name = "Init";
  load_preset(init);
  presets.name.reset();
  presets.place.reset();
}

// Lists the factory presets and then the user's, finds the current one and loads its neighbour,
// wrapping at both ends. Whatever fails does so before load_preset, so the current values, name
// and place stay as they were.
Status EditorState::step_preset(bool forward) {
  if (!presets.store) return failure("No presets yet");
  struct Entry {
    Place place;
    std::string name;
  };
  std::vector<Entry> entries;
  for (const FactoryPreset& f : presets.factory_presets)
    entries.push_back({FactoryPlace{std::string(f.folder)}, std::string(f.name)});
  std::vector<Folder> tree;
  {
    // The tree is copied out so that the borrow ends with this block; the read further down
    // borrows again.
    auto store = presets.store.try_borrow();
    if (!store) return busy();
    tree = store->tree();
  }
  for (Folder& folder : tree)
    for (std::string& name : folder.presets) entries.push_back({UserPlace{folder.name}, std::move(name)});
  if (entries.empty()) return failure("No presets yet");

  const std::size_t n = entries.size();
  std::optional<std::size_t> current;
  // Place and name must both match, since two folders may hold presets of the same name. After
  // Init, an import or a random preset there is no place, and `current` stays empty.
  if (presets.place && presets.name) {
    for (std::size_t i = 0; i < n && !current; ++i)
      if (entries[i].place == *presets.place && entries[i].name == *presets.name) current = i;
  }
  // With n = 4, forward from 3 gives (3 + 1) % 4 = 0 and back from 0 gives (0 + 4 - 1) % 4 = 3;
  // adding n first keeps the unsigned value from wrapping. Without a current preset, forward
  // starts at the first entry and back at the last.
  const std::size_t target = current ? (forward ? (*current + 1) % n : (*current + n - 1) % n) : (forward ? 0 : n - 1);
  const Entry& entry = entries[target];

  std::optional<std::string> text;
  if (const auto* factory = std::get_if<FactoryPlace>(&entry.place)) {
    for (const FactoryPreset& f : presets.factory_presets) {
      if (f.folder == factory->folder && f.name == entry.name) {
        text = std::string(f.text);
        break;
      }
    }
  } else {
    auto store = presets.store.try_borrow();
    if (!store) return busy();
    text = store->read(PresetPath(std::get<UserPlace>(entry.place).folder, entry.name));
  }
  // Listing and reading are separate store calls, so a preset that was listed may no longer be
  // readable.
  if (!text) return failure(in_quotes(entry.name) + " has gone");
  auto preset = Preset::parse(*text);
  if (!preset) return failure(in_quotes(entry.name) + ": " + preset.error());
  preset->name = entry.name;  // the listed name wins over the text's own
  load_preset(*preset);
  presets.place = entry.place;
  return {};
}

// ---- saving and exporting ----

Preset EditorState::capture_preset(std::string name) const {
  // Takes the model's present values. Product and version are filled in when the application's are
  // known, and the comment carries over from the preset loaded last.
  Preset preset = Preset::capture(std::move(name), model_.specs(), model_.values());
  if (presets.app_version) {
    preset.product = presets.app_version->product;
    preset.version = presets.app_version->version;
  }
  preset.comment = presets.comment;
  return preset;
}

PresetText EditorState::current_preset_text() const {
  std::string name = presets.name.value_or("Init");
  std::string text = capture_preset(name).to_text(model_.specs());
  return {std::move(name), std::move(text)};
}

// The session changes after the store has accepted the text, so a failed save leaves name, place
// and modified flag alone. The text is built before borrowing, which keeps the borrow down to the
// write itself.
Status EditorState::write_user_preset(std::string_view name, const std::optional<std::string>& folder) {
  if (!presets.store) return failure("no presets");
  // The trimmed names become current, so stepping finds the preset under the name it was
  // stored with.
  auto path = valid_path(PresetPath(folder, std::string(name)));
  if (!path) return failure(path.error());
  const std::string text = capture_preset(path->name).to_text(model_.specs());
  {
    auto store = presets.store.try_borrow();
    if (!store) return busy();
    if (Status written = store->write(*path, text); !written) return written;
  }
  presets.name = path->name;
  presets.place = UserPlace{path->folder};
  presets.modified = false;
  return {};
}

// Works for a preset that lives in the user's folders. A factory preset has another kind of place,
// and an imported or random one has none, so these report NeedsSaveAs.
SaveInPlace EditorState::save_preset_in_place() {
  const UserPlace* user = presets.place ? std::get_if<UserPlace>(&*presets.place) : nullptr;
  if (user == nullptr || !presets.name) return {SaveInPlace::Outcome::NeedsSaveAs, {}};
  // Name and folder are copied because write_user_preset assigns to presets.name and to
  // presets.place, which `user` points into.
  const std::string name = *presets.name;
  const std::optional<std::string> folder = user->folder;
  if (Status saved = write_user_preset(name, folder); !saved) return {SaveInPlace::Outcome::Failed, saved.error()};
  return {SaveInPlace::Outcome::Saved, {}};
}

// ---- importing ----

Result<std::string> EditorState::import_preset_text(std::string_view text) {
  // Parsing and the version check come before load_preset, so refused text changes nothing. The
  // place is reset afterwards because the import is loaded but not stored; saving in place then
  // reports NeedsSaveAs.
  auto preset = Preset::parse(text);
  if (!preset) return failure(preset.error());
  if (presets.app_version) {
    if (Status ok = presets.app_version->accepts(preset->product, preset->version); !ok) return failure(ok.error());
  }
  load_preset(*preset);
  presets.place.reset();
  return preset->name;
}

// A library goes into the store and leaves the current values alone, while any other text is taken
// as a single preset and loaded without being stored. Both ways end in a status message.
void EditorState::import_and_flash(std::string_view text) {
  if (is_library(text)) {
    auto library = parse_library(text);
    if (!library) return flash_preset("Couldn't import: " + library.error());
    // Tests the product and version in the library's header before the store is touched;
    // import_library tests those of each preset again.
    if (presets.app_version) {
      if (Status ok = presets.app_version->accepts(library->product, library->version); !ok)
        return flash_preset("Couldn't import: " + ok.error());
    }
    if (!presets.store) return flash_preset("Couldn't import: this editor keeps no user presets");
    // One borrow for the whole import: nothing else may change the store half way.
    auto store = presets.store.try_borrow();
    if (!store) return flash_preset("Couldn't import: " + std::string(kStoreBusy));
    return flash_preset(import_library(*store, *library, presets.app_version).summary());
  }
  auto name = import_preset_text(text);
  flash_preset(name ? "Imported " + in_quotes(*name) : "Couldn't import: " + name.error());
}

void EditorState::flash_preset(std::string text) { presets.status = std::move(text); }

// Returns whether the drop was taken, not whether it worked: a matching file that cannot be read
// still counts. Files are handled in order and each replaces the status, so the last message is
// the one that stays.
bool EditorState::import_drop(const varnel_core::DropPayload& payload) {
  if (const auto* values = std::get_if<varnel_core::DropValues>(&payload))
    return presets.io != nullptr && presets.io->import_dropped(*values);
  bool taken = false;
  for (const std::string& file : std::get<varnel_core::DropFiles>(payload)) {
    const std::filesystem::path path(file);
    if (!path.has_filename() || !is_import_file(varnel_core::utf8_lossy(path.filename().native()))) continue;
    taken = true;
    auto text = read_text_file(path);
    if (!text) {
      flash_preset("Couldn't import: " + text.error());
      continue;
    }
    import_and_flash(*text);
  }
  return taken;
}

// ---- random presets ----

void EditorState::randomise_preset() {
  // The first output is stored as the next call's starting point and later ones make this call's
  // seed, so the starting state fixes the whole run of seeds as long as the classifier answers
  // alike.
  PresetRng rng = PresetRng::seeded(presets.seed_state);
  presets.seed_state = rng.next();
  auto seed = static_cast<std::uint32_t>(rng.next() & kSeedMask);
  if (presets.seed_classifier) {
    // A repeat of the previous class is kept only half of the time.
    if (presets.last_class && presets.seed_classifier(seed) == *presets.last_class) {
      // The top 24 bits divided by 2^24 give a number in [0, 1).
      const double u = static_cast<double>(rng.next() >> 40) * 0x1p-24;
      // The new seed is accepted without another test and may fall in the same class again.
      if (u < 0.5) seed = static_cast<std::uint32_t>(rng.next() & kSeedMask);
    }
    presets.last_class = presets.seed_classifier(seed);
  }
  randomise_preset_seeded(seed);
}

// The random numbers come from `seed` alone, so without a randomiser the same seed and specs give
// the same values. A randomiser is also handed the current values and may depend on them.
void EditorState::randomise_preset_seeded(std::uint32_t seed) {
  PresetRng rng = PresetRng::seeded(seed);
  const std::span<const varnel_model::ParamSpec> specs = model_.specs();
  RandomPreset made;
  if (presets.randomiser) {
    std::vector<float> defaults;
    defaults.reserve(specs.size());
    for (const varnel_model::ParamSpec& spec : specs) defaults.push_back(spec.default_value);
    made = presets.randomiser(rng, model_.values(), defaults);
  } else {
    made.name = "Random";
    made.values.reserve(specs.size());
    for (const varnel_model::ParamSpec& spec : specs) {
      // One draw per parameter whatever its kind, so a spec that changes kind does not shift the
      // numbers later ones get.
      const std::uint64_t r = rng.next();
      const std::size_t labels = spec.labels.size();
      float value;
      if (spec.kind == varnel_model::ParamKindCode::Toggle) {
        value = spec.clamp(spec.min + static_cast<float>(r % 2));
      } else if (spec.kind == varnel_model::ParamKindCode::Stepped && labels > 0) {
        // With three labels this gives min, min + 1 or min + 2; a stepped parameter without labels
        // takes the continuous branch below.
        value = spec.clamp(spec.min + static_cast<float>(r % labels));
      } else {
        // 24 random bits: exactly representable, uniform in [0, 1).
        value = spec.denormalize(static_cast<float>(r >> 40) * 0x1p-24f);
      }
      made.values.push_back(value);
    }
  }
  Preset preset;
  preset.name = made.name;
  // Stops at the shorter list, since a randomiser may return fewer or more values than there are
  // specs.
  for (std::size_t i = 0; i < specs.size() && i < made.values.size(); ++i) preset.values.push_back({specs[i].id, made.values[i]});
  preset.comment = made.label.value_or("Random") + ", seed " + seed_text(seed);
  load_preset(preset);
  presets.place.reset();
  presets.suggested_folder = made.folder;
}

}  // namespace varnel
