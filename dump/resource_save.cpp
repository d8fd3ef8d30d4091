#include "dump/resource_save.h"

#include "base/exit_status.h"
#include "base/utf.h"
#include "dump/text_table.h"
#include "image/image_context.h"
#include "image/messages.h"
#include "listings/format_notice.h"

namespace orv {

namespace {

class StreamSink final : public ByteSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  bool Write(const uint8_t* data, size_t size) override {
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // False once the stream has failed, so that failure reaches the code that fills the sink.
    return static_cast<bool>(out_);
  }

 private:
  std::ostream& out_;
};

}  // namespace

int SaveResourceData(FileReader& source, std::string_view display_name,
                     const ResourceChoice& choice, std::ostream& out, std::ostream& err) {
  BlockCacheReader file(source);
  ImageContext image(file);
  StreamSink sink(out);
  const SaveOutcome outcome = SaveResource(image, choice, sink);
  out.flush();
  if (!out) return kDumpWriteError;
  const std::u16string name = FromUtf8(display_name);
  if (outcome.failed_translations > 0)
    err << Shown(name) << ": " << ToUtf8(kOutOfRangeText) << '\n';
  for (const char16_t* text : FormatNoticeTexts(outcome.notices))
    err << Shown(name) << ": " << ToUtf8(text) << '\n';
  const std::string chosen =
      Shown(choice.type) + '/' + Shown(choice.name) + '/' + Shown(choice.language);
  if (outcome.result == SaveOutcome::kNotFound) {
    err << Shown(name) << ": no resource " << chosen << '\n';
    return kDumpCannotOpen;
  }
  // Refused before its first byte: the output holds nothing of it.
  if (outcome.result == SaveOutcome::kRefused) {
    err << Shown(name) << ": " << chosen << ": " << ToUtf8(outcome.reason) << '\n';
    return kDumpTruncated;
  }
  return kDumpOk;
}

}  // namespace orv
