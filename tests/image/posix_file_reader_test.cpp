// The native reader's read that fails: it is kept as a value and sticks.
#include "image/posix_file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/text.h"

namespace orv {
namespace {

// The descriptor of this process that is open on `path`, or -1.
int DescriptorOf(const std::string& path) {
  for (int fd = 0; fd < 1024; ++fd) {
    char link[PATH_MAX] = {};
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(name.c_str(), link, sizeof link - 1);
    if (length > 0 && path == std::string(link, static_cast<size_t>(length))) return fd;
  }
  return -1;
}

TEST(PosixFileReader, AReadThatFailsIsKeptAndNothingMoreArrives) {
  char path[] = "/tmp/orvaldin-reader-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  std::vector<uint8_t> bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(file);

  {
    PosixFileReader reader;
    ASSERT_FALSE(reader.Open(path).Failed());
    uint8_t got[16] = {};
    ASSERT_EQ(reader.ReadAt(32, got, sizeof got), sizeof got);
    EXPECT_EQ(got[0], 32);
    EXPECT_FALSE(reader.ReadError().Failed());

    // The reader's descriptor swapped for one that may only write: its next read fails
    // as a disk's would, with an error that is not the end of the file.
    const int fd = DescriptorOf(path);
    ASSERT_GE(fd, 0);
    const int readable = dup(fd);
    const int write_only = open(path, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(write_only, 0);
    ASSERT_EQ(dup2(write_only, fd), fd);
    EXPECT_EQ(reader.ReadAt(0, got, sizeof got), 0u);
    EXPECT_EQ(reader.ReadError().kind, FileError::Kind::kSystem);
    EXPECT_EQ(ToUtf8(reader.ReadError().system_reason), "Bad file descriptor");

    // Readable again, the reader still delivers nothing, and a reader over it tells.
    ASSERT_EQ(dup2(readable, fd), fd);
    EXPECT_EQ(reader.ReadAt(0, got, sizeof got), 0u);
    BlockCacheReader cached(reader);
    EXPECT_EQ(cached.ReadAt(0, got, sizeof got), 0u);
    EXPECT_TRUE(cached.ReadError().Failed());
    close(readable);
    close(write_only);
  }
  unlink(path);
}

}  // namespace
}  // namespace orv
