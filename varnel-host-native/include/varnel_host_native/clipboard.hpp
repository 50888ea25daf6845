// The system clipboard reader the editor window installs for text fields. Main thread.
#pragma once

#include "varnel/clipboard.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace varnel_host_native::clipboard {

// Reads the CLIPBOARD selection as UTF-8 text on its own short-lived display connection, so a
// paste never disturbs the editor window's event stream; waits at most `timeout` for the
// owner's answer. Nothing is cached: each paste asks again.
class System final : public varnel::Clipboard {
 public:
  // `display`: the X display name; empty means $DISPLAY.
  explicit System(std::string display = {}, std::chrono::milliseconds timeout = std::chrono::milliseconds(200))
      : display_(std::move(display)), timeout_(timeout) {}

  // None when no one owns the clipboard, the owner has no text, answers too late, or the text
  // is empty.
  std::optional<std::string> text() override;

 private:
  std::string display_;
  std::chrono::milliseconds timeout_;
};

}  // namespace varnel_host_native::clipboard
