#include "program/memory_reserve.h"

#include <gtest/gtest.h>

#include <new>

namespace xyzlabel {
namespace {

// The first allocation that fails calls the new handler: it must give the
// block up and throw std::bad_alloc, so that the exception finds memory,
// and leave no handler behind, so that a later failure throws at once
// rather than looping on a block that is gone.
TEST(memory_reserve, the_first_failed_allocation_gives_the_block_up_and_throws)
{
    ASSERT_TRUE(keep_memory_reserve());
    const std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_THROW(handler(), std::bad_alloc);
    EXPECT_EQ(std::get_new_handler(), nullptr);
    // Taken again, the block is there for the next run in this process.
    ASSERT_TRUE(keep_memory_reserve());
    EXPECT_EQ(std::get_new_handler(), handler);
    EXPECT_THROW(handler(), std::bad_alloc);
    EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
}  // namespace xyzlabel
