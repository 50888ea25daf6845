// The platform's editor window factory.
#include "varnel_clap/editor_window.hpp"

namespace varnel_clap {

namespace {

class NoWindows final : public WindowFactory {
 public:
  varnel_core::Result<std::unique_ptr<EditorWindowHandle>> open(std::uintptr_t, const WindowSettings&,
                                                                varnel_core::SharedCell<varnel::EditorState>,
                                                                const varnel_core::RasterSet&) override {
    return varnel_core::failure("this build has no window shell");
  }
};

}  // namespace

WindowFactory& platform_window_factory() {
  static NoWindows factory;
  return factory;
}

}  // namespace varnel_clap
