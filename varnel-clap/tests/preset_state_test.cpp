// The preset store a product gets by default at instance initialisation, and the current
// preset's identity travelling through the host's state into a new instance.
#include "instance.hpp"
#include "varnel_clap/entry.hpp"
#include "varnel_clap_testing/test_host.hpp"
#include "varnel_clap_testing/memory_stream.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using varnel_model::ParamSpec;

namespace {

// The parameter has index 0 and id 7. Preset text refers to it by id, as in "p7 = 40", while the
// knob binding uses the index.
const std::array kTable = {ParamSpec::continuous("Gain", 0, 100, 10).with_id(7)};
constexpr varnel_core::Control kControls[] = {
    {.rect = {0, 0, 64, 64}, .name = "gain", .kind = varnel_core::ControlKind::Knob, .id = 0},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {200, 150}};

class Product final : public varnel_plugin::Product {
 public:
  const varnel_plugin::PluginIdentity& identity() const noexcept override { return identity_; }
  std::span<const ParamSpec> params() const noexcept override { return kTable; }
  // No engine is needed because the test never activates or processes an instance; it uses only
  // the editor and the state extension.
  std::unique_ptr<varnel_bridge::Engine> make_engine(float) const override { return nullptr; }
  std::unique_ptr<varnel::EditorState> make_editor(std::unique_ptr<varnel_bridge::EngineLink> link) const override {
    std::vector<std::unique_ptr<varnel_model::Binding>> b;
    b.push_back(std::make_unique<varnel_model::ParamKnob>(0));
    return std::make_unique<varnel::EditorState>(kLayout, kTable, std::move(b), std::move(link));
  }
  const varnel_core::Layout& layout() const noexcept override { return kLayout; }

 private:
  static constexpr std::string_view kFeatures[] = {"audio-effect"};
  varnel_plugin::PluginIdentity identity_{"com.example.presets", "Fake", "Example Labs", "1.0.0", kFeatures};
};


// HOME is a fresh temporary folder for the test, so the default store writes there.
class PresetStateTest : public ::testing::Test {
 protected:
  // HOME has to point at the new folder before any instance is initialised, since that is when the
  // default store is chosen. mkdtemp replaces the X characters inside pattern itself, so home_ is
  // copied only afterwards.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnel-preset-state-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv call.
    if (const char* old = std::getenv("HOME")) saved_home_ = old;
    ::setenv("HOME", home_.c_str(), 1);
    ASSERT_TRUE(entry_.init("/fake.clap"));
  }
  // Instances are destroyed before the entry that created them is deinitialised. HOME then returns
  // to its earlier state, including being unset, so later tests in the process aren't affected.
  void TearDown() override {
    for (const clap_plugin_t* p : created_) p->destroy(p);
    entry_.deinit();
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    // With an error_code, a failed removal is ignored instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  // The plugin is recorded before init, so TearDown destroys it even if init fails. EXPECT is used
  // because the fatal ASSERT macros can't be used in a function that returns a value.
  const clap_plugin_t* instance() {
    const auto* f = static_cast<const clap_plugin_factory_t*>(entry_.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* p = f->create_plugin(f, host_.clap(), "com.example.presets");
    created_.push_back(p);
    EXPECT_TRUE(p->init(p));
    return p;
  }
  // The borrow can come back empty, so callers check it before use, and it lasts as long as the
  // returned object.
  static varnel_core::SharedCell<varnel::EditorState>::Borrow editor(const clap_plugin_t* p) {
    return static_cast<varnel_clap::Instance*>(p->plugin_data)->main().editor.try_borrow();
  }
  static const clap_plugin_state_t& state(const clap_plugin_t* p) {
    return *static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
  }

  fs::path home_;
  std::optional<std::string> saved_home_;
  Product product_;
  // Built from product_, so it must stay declared after it: members are constructed in declaration
  // order and destroyed in reverse.
  varnel_clap::Entry entry_{product_};
  varnel_clap_testing::TestHost host_;
  std::vector<const clap_plugin_t*> created_;
};

}  // namespace

TEST_F(PresetStateTest, NameCommentPlaceAndModifiedSurviveASaveAndLoadInANewInstance) {
  const clap_plugin_t* first = instance();
  varnel_clap_testing::MemoryStream saved;
  {
    // The enclosing block ends this borrow before the state is saved, so the test isn't holding
    // the editor during that call.
    auto ed = editor(first);
    ASSERT_TRUE(ed);
    // The imported name is "Warm", but writing under "Warm Pad" makes that the current name, while
    // the comment is kept.
    ASSERT_TRUE(ed->import_preset_text("product = Fake\nversion = 1.0.3\nname = Warm\ncomment = low and slow\np7 = 40\n"));
    // The default store is the directory store under HOME.
    ASSERT_TRUE(ed->write_user_preset("Warm Pad", "Keys"));
    EXPECT_TRUE(fs::exists(home_ / "Library/Audio/Presets/Example Labs/Fake/Keys/Warm Pad.preset"));
    // The drag comes after the write, so the current preset differs from its file and the saved
    // state has a true modified flag to carry.
    ed->handle_control(0, varnel_core::control_event::DragStart{});
    varnel_core::control_event::Drag drag;
    drag.dy = -20.0f;
    ed->handle_control(0, drag);
    ed->handle_control(0, varnel_core::control_event::DragEnd{});
    ASSERT_TRUE(ed->presets.modified);
  }
  ASSERT_TRUE(state(first).save(first, &saved.out));

  // The first instance is still alive here, so the identity can reach the second only through the
  // stream or the shared folder.
  const clap_plugin_t* second = instance();
  ASSERT_TRUE(state(second).load(second, &saved.in));
  auto ed = editor(second);
  ASSERT_TRUE(ed);
  EXPECT_EQ(ed->presets.name, "Warm Pad");
  EXPECT_EQ(ed->presets.comment, "low and slow");
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(ed->presets.place, (varnel::Place{varnel::UserPlace{"Keys"}}));
  EXPECT_TRUE(ed->presets.modified);
  // The new instance reaches the same store: stepping finds the saved preset as the current one.
  ASSERT_TRUE(ed->step_preset(true));
  // Warm Pad is the only preset written under this HOME, so a forward step lands on it again, and
  // loading it afresh clears the modified flag.
  EXPECT_EQ(ed->presets.name, "Warm Pad");
  EXPECT_FALSE(ed->presets.modified);
}
