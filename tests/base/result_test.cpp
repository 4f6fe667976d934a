/*
 * Checks that a result keeps values and failures apart even when both have one type, that a
 * move-only value can leave it, and that a failure can carry a struct. A status is tested as the
 * case without a value.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

sc::Result<std::string> echo_or_fail(bool ok) {
    // sc::fail puts the text on the failure side; the bare string below converts to the value
    // side.
    if (!ok) return sc::fail("読めません");
    return std::string("値");
}

TEST(Result, AStringValueAndAStringFailureStayApart) {
    // Value and failure have the same type here: only the side they were made on tells them apart.
    const sc::Result<std::string> value = echo_or_fail(true);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), "値");
    // Asking a success for its error is allowed here and gives empty text.
    EXPECT_EQ(value.error(), "");
    const sc::Result<std::string> failure = echo_or_fail(false);
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error(), "読めません");
}

TEST(Result, AMoveOnlyValueCanBeTakenOut) {
    sc::Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
    ASSERT_TRUE(made);
    // A unique_ptr cannot be copied, so value() must be called on the moved result to hand over
    // ownership.
    const std::unique_ptr<int> taken = std::move(made).value();
    EXPECT_EQ(*taken, 7);
}

TEST(Result, AFailureOfItsOwnTypeCarriesItsFields) {
    struct Problem {
        int field = 0;
        std::string text;
    };
    const sc::Result<double, Problem> failed = sc::fail(Problem{3, "15.0"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().field, 3);
    EXPECT_EQ(failed.error().text, "15.0");
}

TEST(Status, SuccessHasNoTextAndAFailureKeepsItsOwn) {
    const sc::Status fine;
    EXPECT_TRUE(fine.ok());
    EXPECT_TRUE(fine.error().empty());
    const sc::Status failed = sc::fail(std::string("ディスクがいっぱいです"));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), "ディスクがいっぱいです");
}

}  // namespace
