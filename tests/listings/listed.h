// A listing's rows on a built image, in UTF-8, with what the listing found: what the
// tests of the loader's directories compare.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/row_sink.h"
#include "tests/support/recording_list.h"

namespace orv::test {

using Rows = std::vector<std::vector<std::string>>;

struct Listed {
  Rows rows;
  ListingResult result;
};

template <typename List>
Listed ListOf(FileReader& reader, List list, int64_t row_limit = -1) {
  ImageContext image(reader);
  RecordingSink sink(row_limit);
  Listed listed;
  listed.result = list(image, sink);
  listed.rows = sink.Utf8();
  EXPECT_EQ(listed.result.rows, listed.rows.size());
  return listed;
}

template <typename List>
Listed ListOf(const std::vector<uint8_t>& bytes, List list, int64_t row_limit = -1) {
  MemoryReader reader(bytes);
  return ListOf(reader, list, row_limit);
}

}  // namespace orv::test
