/*
 * Gives the sentences for the notice bits that listings set, and chooses which cut of the section
 * table to tell. FormatNoticeTexts takes a whole mask apart and asks FormatNoticeText for one bit
 * at a time. SectionTableNotice stands apart from the mask, as its cut carries figures and not
 * just a bit.
 */
#include "listings/format_notice.h"

namespace orv {

const char16_t* FormatNoticeText(uint32_t notice) {
  switch (notice) {
    case kNoticeResourceLoop:
      return u"资源目录项指回已列出的目录，该目录只列出一次";
    case kNoticeResourceDepth:
      return u"资源目录超过三层，第三层以下的目录未列出";
    case kNoticeResourceEntriesCut:
      return u"资源目录的项数超出目录范围或文件末尾，只列出范围内的项";
    case kNoticeResourceNameCut:
      return u"资源名称超出目录范围或文件末尾，只读取范围内的部分";
    case kNoticeResourceDataPastEnd:
      return u"资源数据超出文件末尾，只读取文件中的部分";
    case kNoticeVersionBlockCut:
      return u"版本信息的块长度为 0 或超出上一级块，该块之后的内容未列出";
    case kNoticeVersionValueCut:
      return u"版本信息的值超出所在的块，已截断到块的末尾";
    case kNoticeManifestCut:
      return u"清单超过 1 MiB，只列出前 1 MiB";
    case kNoticeStringCut:
      return u"字符串表中的字符串超出资源数据，已截断到数据末尾";
    case kNoticeGroupCut:
      return u"图标组的项数超出资源数据，只列出数据中的项";
    case kNoticeGroupMemberMissing:
      return u"图标组中的图像找不到对应的资源，已略过";
    case kNoticeDebugEntriesPassed:
      return u"调试目录中其他的项超过 16384 个，其后的项未查找";
    case kNoticeMapRangesCut:
      return u"文件映射中的资源与调试数据过多，只列出前 262144 项";
    case kNoticeResourceZeroFilled:
      return u"资源数据超出文件末尾，保存时超出部分以 0 填充";
    case kNoticeResourceReadsCut:
      return u"读取的资源数据超出上限，其余的资源未列出";
    case kNoticeSectionFiguresCut:
      return u"区段的原始数据过多或互相重叠，超出读取预算：其后的区段未计算熵和 MD5";
    case kNoticeDocumentFormCut:
      return u"区段的原始数据互相重叠，文档形式要哈希的字节超出预算，未计算";
    default:
      return nullptr;
  }
}

std::vector<const char16_t*> FormatNoticeTexts(uint32_t notices) {
  std::vector<const char16_t*> texts;
  // A new notice needs both a case above and a higher kFormatNoticeCount: a bit past the count is
  // passed over in silence, and a counted bit without a case would put a null into the list.
  for (uint32_t bit = 0; bit < kFormatNoticeCount; ++bit) {
    if ((notices & (1u << bit)) != 0) texts.push_back(FormatNoticeText(1u << bit));
  }
  return texts;
}

SectionTableCut SectionTableNotice(const ImageContext& image, const SectionTableCut& listed) {
  // Tested first, so a file without the signatures gives an empty cut even when `listed` holds
  // one.
  if (!image.SignaturesPass()) return {};
  // Every reader of the table reads the same headers: any that fell short tells.
  return listed.left_out > 0 ? listed : image.SectionTable();
}

}  // namespace orv
