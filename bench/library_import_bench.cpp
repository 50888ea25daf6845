// Importing a library of 300 Tessik presets (in the root and three folders) into an empty
// directory store on disk, as a drop or the import dialog does: the host's window waits for
// all of it. For comparison, the same import with every preset synced on its own (a store
// that ignores batches), and one save in place of an existing preset.
#include "tessik/params.hpp"
#include "varnel/preset_library.hpp"
#include "varnel_host_native/dir_store.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPresets = 300;

// Every preset has all of Tessik's values, as a saved one does.
std::string preset_text(int n) {
  const auto specs = tessik::params();
  std::vector<float> values;
  for (std::size_t i = 0; i < specs.size(); ++i)
    values.push_back(specs[i].denormalize(static_cast<float>((static_cast<std::size_t>(n) * 7 + i * 13) % 100) / 100.0f));
  varnel_model::Preset p = varnel_model::Preset::capture("Preset " + std::to_string(n), specs, values);
  p.product = "Tessik";
  p.version = "0.2.0";
  return p.to_text(specs);
}

std::string library_text() {
  static const char* const kFolders[] = {"", "Bass/", "Keys/", "Drums/"};
  std::string text = "# varnel preset library\nlibrary = 1\nproduct = Tessik\nversion = 0.2.0\n";
  for (int n = 0; n < kPresets; ++n) {
    text += "\n[" + std::string(kFolders[n % 4]) + "Preset " + std::to_string(n) + "]\n" + preset_text(n);
  }
  return text;
}

fs::path fresh_folder() {
  std::string pattern = (fs::temp_directory_path() / "varnel-import-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A directory store that makes every write durable on its own, as before batches.
class Unbatched final : public varnel::PresetStore {
 public:
  explicit Unbatched(fs::path root) : store_(std::move(root)) {}
  std::vector<varnel::Folder> tree() const override { return store_.tree(); }
  std::optional<std::string> read(const varnel::PresetPath& p) const override { return store_.read(p); }
  varnel_core::Status write(const varnel::PresetPath& p, std::string_view t) override { return store_.write(p, t); }
  varnel_core::Status remove(const varnel::PresetPath& p) override { return store_.remove(p); }
  varnel_core::Status add_folder(std::string_view n) override { return store_.add_folder(n); }
  varnel_core::Status rename_folder(std::string_view a, std::string_view b) override { return store_.rename_folder(a, b); }
  varnel_core::Status remove_folder(std::string_view n) override { return store_.remove_folder(n); }
  bool exists(const varnel::PresetPath& p) const override { return store_.exists(p); }
  varnel_core::Status rename(const varnel::PresetPath& p, std::string_view n) override { return store_.rename(p, n); }
  varnel_core::Status move_to(const varnel::PresetPath& p, const std::optional<std::string>& f) override {
    return store_.move_to(p, f);
  }

 private:
  varnel_host_native::DirStore store_;
};

template <typename Store>
void BM_ImportLibrary300(benchmark::State& state) {
  const auto library = varnel::parse_library(library_text());
  if (!library) std::abort();
  const varnel_model::AppVersion app{"Tessik", "0.2.0"};
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = fresh_folder();
    Store store(root / "Tessik");
    state.ResumeTiming();

    const varnel::LibraryImport done = varnel::import_library(store, *library, app);

    state.PauseTiming();
    if (done.imported != kPresets) std::abort();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.counters["presets"] = kPresets;
}
BENCHMARK(BM_ImportLibrary300<varnel_host_native::DirStore>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportLibrary300<Unbatched>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SaveOnePreset(benchmark::State& state) {
  const fs::path root = fresh_folder();
  varnel_host_native::DirStore store(root / "Tessik");
  const varnel::PresetPath path("Keys", "Lead");
  const std::string text = preset_text(1);
  if (!store.write(path, text)) std::abort();
  for (auto _ : state) {
    if (!store.write(path, text)) std::abort();
  }
  fs::remove_all(root);
}
BENCHMARK(BM_SaveOnePreset)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
