/*
 * Checks the rows for a file's size, MD5, SHA-1 and SHA-256 against known digests, and that the
 * listing ends early when its sink does. Plain byte vectors, with no PE headers in them, go
 * through a memory reader and an image context into a recording sink. Whole rows are compared, so
 * their order and the lowercase hex count too.
 */
#include "listings/fingerprints/file_hash_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A wrong row count is reported without ending the test, so the rows still come back to be
// compared.
Rows HashesOf(const std::vector<uint8_t>& bytes) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  test::RecordingSink sink;
  EXPECT_EQ(ListFileHashes(image, sink).rows, 4u);
  return sink.Utf8();
}

// The published test vectors: the empty message, "abc", and a million 'a's, which spans
// more than one block of the reading.
TEST(FileHashListingTest, TheDigestsOfThePublishedVectors) {
  EXPECT_EQ(
      HashesOf({}),
      (Rows{{"大小", "0"},
            {"MD5", "d41d8cd98f00b204e9800998ecf8427e"},
            {"SHA-1", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
            {"SHA-256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}));
  EXPECT_EQ(
      HashesOf({'a', 'b', 'c'}),
      (Rows{{"大小", "3"},
            {"MD5", "900150983cd24fb0d6963f7d28e17f72"},
            {"SHA-1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
            {"SHA-256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}));
  EXPECT_EQ(HashesOf(std::vector<uint8_t>(3'000'000, 'a'))[0][1], "3000000");
  EXPECT_EQ(
      HashesOf(std::vector<uint8_t>(1'000'000, 'a')),
      (Rows{{"大小", "1000000"},
            {"MD5", "7707d6ae4e027c70eea2a935c2296f21"},
            {"SHA-1", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
            {"SHA-256", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}}));
}

TEST(FileHashListingTest, ASinkThatRefusesStopsTheRows) {
  const std::vector<uint8_t> bytes(10, 1);
  MemoryReader reader(bytes);
  ImageContext image(reader);
  // The sink takes two of the four rows; the result counts those two, and its stopped flag tells
  // this from a table that ran to its end.
  test::RecordingSink sink(2);
  const ListingResult result = ListFileHashes(image, sink);
  EXPECT_EQ(result.rows, 2u);
  EXPECT_TRUE(result.stopped);
}

}  // namespace
}  // namespace orv
