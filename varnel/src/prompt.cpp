#include "varnel/prompt.hpp"

namespace varnel {

Prompt::Prompt(std::function<void()> dismiss)
    : slot_(std::make_shared<std::optional<PromptAnswer>>()), dismiss_(std::move(dismiss)) {}

Prompt::~Prompt() {
  // Still asking: close the platform's question so it does not outlive its asker.
  if (dismiss_) dismiss_();
}

std::optional<PromptAnswer> Prompt::answer() {
  if (!slot_ || !slot_->has_value()) return std::nullopt;
  std::optional<PromptAnswer> out = std::move(*slot_);
  slot_->reset();
  dismiss_ = nullptr;  // answered: nothing left to close
  return out;
}

PromptReply Prompt::reply() const { return PromptReply(slot_); }

void PromptReply::send(PromptAnswer answer) const {
  if (auto slot = slot_.lock(); slot && !slot->has_value()) *slot = std::move(answer);
}

}  // namespace varnel
