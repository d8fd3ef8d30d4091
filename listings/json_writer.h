// A streaming JSON writer: values go to the stream as they are given, through a small
// buffer, so a document of any length needs no more memory than that and its nesting
// depth.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value inside an object.
  void Key(std::string_view key);
  // `text` as a JSON string (with its quotes). Control characters, and the C1 range
  // U+007F..U+009F as well so that no terminal acts on them, become \u00XX; the rest is
  // UTF-8, an unpaired surrogate becoming U+FFFD.
  void String(std::u16string_view text);
  // An array of `count` strings and then `nulls` nulls, as BeginArray, String for each,
  // Null for each and EndArray would write it, with one room check: a table row goes out
  // this way.
  void StringArray(const std::u16string_view* texts, size_t count, size_t nulls = 0);
  // A string that comes in pieces, so that a long one never waits whole in memory:
  // BeginString, then pieces of plain ASCII (no control character, quote or backslash,
  // which are written as they are), then EndString.
  void BeginString();
  void PlainPiece(std::string_view ascii);
  void EndString();
  void Number(uint64_t value);
  void Bool(bool value);
  void Null();

 private:
  // Writes the comma that separates this value from the one before it.
  void BeforeValue();
  // Hands the buffer to the stream: when it is full, and when the outermost value ends.
  void Flush();
  // Where `size` more bytes can go, after a flush if they would not fit. Inline: it is
  // asked for every value.
  char* Room(size_t size) {
    if (buffer_.size() - used_ < size) MakeRoom(size);
    return buffer_.data() + used_;
  }
  void MakeRoom(size_t size);
  void Put(std::string_view text);
  void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  void EndContainer(char bracket);

  std::ostream& out_;
  std::string buffer_;  // of a fixed size; its first used_ bytes wait for the stream
  size_t used_ = 0;
  std::vector<uint8_t> has_items_;  // one per open container: 1 once it holds an item
  bool after_key_ = false;
};

}  // namespace orv
