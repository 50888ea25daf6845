// Text prompts: a one-line question the platform asks on the editor's behalf. The editor holds
// the `Prompt`; the platform answers through a `PromptReply`, possibly after the editor gave
// up. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace varnel {

struct PromptCancelled {
  friend bool operator==(const PromptCancelled&, const PromptCancelled&) = default;
};
using PromptAnswer = std::variant<std::string, PromptCancelled>;

class PromptReply;

class Prompt {
 public:
  // `dismiss` closes the platform's question; it runs if the prompt is dropped unanswered.
  explicit Prompt(std::function<void()> dismiss = nullptr);
  Prompt(Prompt&&) noexcept = default;
  Prompt& operator=(Prompt&&) noexcept = default;
  Prompt(const Prompt&) = delete;
  Prompt& operator=(const Prompt&) = delete;
  ~Prompt();

  // The answer once it came (the slot then waits again), else nothing yet.
  std::optional<PromptAnswer> answer();
  // The platform side's handle on the same slot.
  PromptReply reply() const;

 private:
  std::shared_ptr<std::optional<PromptAnswer>> slot_;
  std::function<void()> dismiss_;
};

class PromptReply {
 public:
  // Stores the answer while the prompt exists and waits; otherwise it is discarded.
  void send(PromptAnswer answer) const;

 private:
  friend class Prompt;
  explicit PromptReply(std::weak_ptr<std::optional<PromptAnswer>> slot) : slot_(std::move(slot)) {}
  std::weak_ptr<std::optional<PromptAnswer>> slot_;
};

// The platform's one-line text entry.
class TextPrompt {
 public:
  virtual ~TextPrompt() = default;
  virtual Prompt prompt(const std::string& title, const std::string& message, const std::string& initial) = 0;
};

}  // namespace varnel
