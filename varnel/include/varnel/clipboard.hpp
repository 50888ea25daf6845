// Clipboard: where text fields paste from. The window installs the platform's reader.
#pragma once

#include <optional>
#include <string>

namespace varnel {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // [main-thread] The clipboard's text, if it holds any.
  virtual std::optional<std::string> text() = 0;
};

}  // namespace varnel
