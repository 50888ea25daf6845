/*
 * Checks that Result and Status carry either success or a message, that a move-only value can be
 * taken out, and that internal_error ends the process.
 */
#include "varnel_core/internal_error.hpp"
#include "varnel_core/result.hpp"

#include <gtest/gtest.h>

#include <memory>

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

Result<int> parse_digit(char c) {
  // The std::string is needed: adding a char to a bare literal would move the pointer instead of
  // appending.
  if (c < '0' || c > '9') return failure(std::string("not a digit: ") + c);
  return c - '0';
}

}  // namespace

TEST(ResultTest, HoldsValueOrMessage) {
  auto ok = parse_digit('7');
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit: x");
}

TEST(ResultTest, MoveOnlyValuesMoveOut) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(3);
  // value() is called on an rvalue, because a unique_ptr can only be moved out.
  std::unique_ptr<int> p = std::move(r).value();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 3);
}

TEST(ResultTest, StatusDefaultsToSuccess) {
  Status ok;
  EXPECT_TRUE(ok);
  Status bad = failure("disk full");
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error(), "disk full");
}

TEST(InternalErrorDeathTest, StopsWithItsMessage) {
  EXPECT_DEATH(varnel_core::internal_error("layout overlaps"), "internal error: layout overlaps");
}
