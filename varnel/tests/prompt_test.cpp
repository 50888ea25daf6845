#include "varnel/prompt.hpp"

#include <gtest/gtest.h>

using namespace varnel;

TEST(PromptTest, AnswerArrivesOnceThenWaitsAgain) {
  int dismissed = 0;
  std::optional<PromptAnswer> got;
  {
    Prompt p([&] { ++dismissed; });
    const PromptReply r = p.reply();
    EXPECT_EQ(p.answer(), std::nullopt);
    r.send(std::string("Grit"));
    r.send(PromptCancelled{});  // the slot holds an answer already: ignored
    got = p.answer();
    EXPECT_EQ(p.answer(), std::nullopt);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<std::string>(*got), "Grit");
  EXPECT_EQ(dismissed, 0);  // answered prompts do not dismiss
}

TEST(PromptTest, DroppingAPendingPromptClosesTheQuestionAndLateAnswersAreDiscarded) {
  int dismissed = 0;
  std::optional<PromptReply> late;
  {
    Prompt p([&] { ++dismissed; });
    late = p.reply();
  }
  EXPECT_EQ(dismissed, 1);
  late->send(std::string("too late"));  // must not crash or resurrect anything
}
