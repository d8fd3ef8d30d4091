#include "listings/strings/strings_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "image/text.h"
#include "listings/strings/string_places.h"

namespace orv {

const std::array<ColumnSpec, 6> kStringColumns = {{
    {u"文件偏移", 75, 8},
    {u"RVA", 75, 8},
    {u"位置", 100, 8},
    {u"编码", 110, 8},
    {u"长度", 50, 4},
    {u"字符串", 400, 0},
}};

namespace {

// A length in decimal, held in place: the table formats one for every string.
class LengthText {
 public:
  explicit LengthText(uint32_t value) {
    do {
      text_[--first_] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  operator CellView() const { return {text_ + first_, sizeof text_ / sizeof text_[0] - first_}; }

 private:
  char16_t text_[10];
  size_t first_ = sizeof text_ / sizeof text_[0];
};

class StringRows final : public StringSink {
 public:
  StringRows(ImageContext& image, RowSink& sink) : map_(image.Map()), places_(image), sink_(sink) {}

  bool Found(const FoundString& found) override {
    const bool low = found.offset <= UINT32_MAX;
    const Translated<uint32_t> rva = low ? map_.OffsetToRva(static_cast<uint32_t>(found.offset))
                                         : Translated<uint32_t>{0, false};
    const HexText offset =
        low ? Hex8Text(static_cast<uint32_t>(found.offset)) : Hex16Text(found.offset);
    const HexText rva_text = Hex8Text(rva.value);
    const LengthText length(found.length);
    const std::array<CellView, 6> cells = {offset,
                                           rva.found ? CellView(rva_text) : CellView(),
                                           places_.At(found.offset, rva.found),
                                           EncodingText(found.encoding),
                                           length,
                                           found.text};
    return failures_.Emit(sink_, cells, result_);
  }

  ListingResult& Result() { return result_; }

 private:
  AddressMap& map_;
  StringPlaces places_;
  RowSink& sink_;
  FailureCount failures_;  // a string where no section lies is no failure: it counts none
  ListingResult result_;
};

}  // namespace

ListingResult ListStrings(ImageContext& image, const StringOptions& options, RowSink& sink,
                          StringProgress* progress) {
  FileReader& file = image.File();
  const uint64_t end = std::min(options.end, file.Size());
  const uint64_t begin = std::min(options.begin, end);
  StringRows rows(image, sink);
  StringScanner scanner(options.rule, begin, rows);
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(end - begin, kStringBlock)));
  uint64_t at = begin;
  bool going = true;  // neither the sink nor the progress has ended the scan
  while (at < end) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(end - at, block.size()));
    const size_t got = file.ReadAt(at, block.data(), want);
    if (got > 0 && !scanner.Feed(block.data(), got)) {
      going = false;
      break;
    }
    at += got;
    // A read error, or a file that has become shorter: its strings end there.
    if (got < want) break;
    if (progress != nullptr && !progress->Read(at - begin, end - begin)) {
      going = false;
      break;
    }
  }
  if (going) scanner.Finish();
  return rows.Result();
}

ListingResult ListStrings(ImageContext& image, RowSink& sink) {
  return ListStrings(image, StringOptions{}, sink);
}

ListingResult ListStrings(ImageContext& image, const ListingOptions& options, RowSink& sink) {
  StringOptions strings;
  strings.rule = options.strings;
  return ListStrings(image, strings, sink);
}

}  // namespace orv
