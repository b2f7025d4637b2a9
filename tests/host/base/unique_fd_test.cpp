/*
 * Checks that UniqueFd closes its descriptor exactly once, only when the last owner after a chain
 * of moves is destroyed, and that release() gives ownership up while close() closes and empties
 * the holder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"

namespace marrowlark {
namespace {

// fcntl with F_GETFD fails with -1 on a descriptor that is not open, so this probes the state
// without changing it.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhereverOwnershipEndsUp) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    UniqueFd third;
    third = std::move(second);
    // The moved-from first and second must not close anything, so raw stays open until third
    // leaves the scope.
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));

  UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int released = kept.release();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(is_open(released));
  UniqueFd closing(released);
  EXPECT_EQ(closing.close(), 0);
  EXPECT_FALSE(closing);
  EXPECT_FALSE(is_open(released));
}

}  // namespace
}  // namespace marrowlark
