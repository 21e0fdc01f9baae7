#include "platform/posix/fd_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace qor::platform::posix {
namespace {

// A descriptor that has no data yet and would make a waiting read wait without end (as
// /proc/kmsg does, which the tests must not read) is refused at once; what it has is read.
TEST(FdIoTest, ReadWithoutDataIsRefusedNotWaitedFor) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  std::array<std::uint8_t, 8> buffer{};
  auto empty = read_fully(ends[0], buffer);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), kErrorInvalidFunction);

  ASSERT_EQ(::write(ends[1], "abc", 3), 3);
  ASSERT_EQ(::close(ends[1]), 0);
  auto some = read_fully(ends[0], buffer);
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, 3u);
  ::close(ends[0]);
}

}  // namespace
}  // namespace qor::platform::posix
