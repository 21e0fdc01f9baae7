/*
 * Checks four things: the mapping of POSIX errno values to Windows error codes, the message text
 * of a code, the message format of EOSError, and the Result type that holds either a value or a
 * code.
 */
#include "platform/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "sysutils/exceptions.hpp"

namespace qor::platform {
namespace {

// Several errno values share one code: EACCES and EPERM give 5, EMFILE and ENFILE give 4, ENODEV
// and ENXIO give 21, and EIO and EXDEV give 1117. ENOENT gives 2, or 3 when the folder itself is
// missing.
TEST(ErrorsTest, ErrnoMapsToWindowsCodes) {
  struct {
    int err;
    bool folder_missing;
    ErrorCode expected;
  } cases[] = {
      {ENOENT, false, 2}, {ENOENT, true, 3},  {ENOTDIR, false, 267}, {EACCES, false, 5},
      {EPERM, false, 5},  {ELOOP, false, 1921}, {ENAMETOOLONG, false, 206},
      {EBUSY, false, 170}, {EINVAL, false, 87}, {EIO, false, 1117},  {ENOSPC, false, 112},
      {EMFILE, false, 4}, {ENFILE, false, 4},  {ENOMEM, false, 8},   {EROFS, false, 19},
      {EEXIST, false, 183}, {ENODEV, false, 21}, {ENXIO, false, 21}, {EPIPE, false, 109},
      {EXDEV, false, 1117},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_from_errno(c.err, c.folder_missing), c.expected) << "errno " << c.err;
  }
}

TEST(ErrorsTest, TextsAndUnknownCodes) {
  EXPECT_EQ(error_text(3), "The system cannot find the path specified.");
  EXPECT_EQ(error_text(5), "Access is denied.");
  // A code that has no text is shown in upper-case hex after a fixed prefix.
  EXPECT_EQ(error_text(0xDEADBEEF), "Error Code 0xDEADBEEF");
}

TEST(ErrorsTest, OsErrorMessageDropsTrailingFullStopAndAddsPath) {
  // The text for 3 loses its full stop, and the path follows a colon. A prefix goes before the
  // text, separated by one blank.
  EXPECT_STREQ(EOSError(3, "/no/such").what(),
               "The system cannot find the path specified: /no/such");
  EXPECT_STREQ(EOSError(5).what(), "Access is denied");
  EXPECT_STREQ(EOSError(5, "/x", "Opening").what(), "Opening Access is denied: /x");
  EXPECT_EQ(EOSError(5).error_code(), 5u);
}

TEST(ErrorsTest, ResultCarriesValueOrCode) {
  Result<int> ok = 42;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 42);
  auto bad = Result<int>::failure(5);
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error(), 5u);
}

}  // namespace
}  // namespace qor::platform
