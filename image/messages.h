// Texts that the system shows to the user, shared by the windows and the dump tool.
#pragma once

namespace orv {

inline constexpr char16_t kTitle[] = u"Orvaldin";
inline constexpr char16_t kNoticeCaption[] = u"提示信息";
inline constexpr char16_t kOutOfRangeText[] = u"地址超出范围了:-)";
inline constexpr char16_t kCannotOpenText[] = u"无法打开选定的文件！";
inline constexpr char16_t kNoMzText[] = u"该文件不是有效的PE文件！(找不到MZ)";
inline constexpr char16_t kNoPeText[] = u"该文件不是有效的PE文件！(找不到PE)";
inline constexpr char16_t kNoLocationText[] = u"无法定位地址";
inline constexpr char16_t kOrdinalHintText[] = u"序号";
inline constexpr char16_t kExportedByOrdinalText[] = u"序号导出";
inline constexpr char16_t kFormatErrorText[] = u"数据格式错误！";
inline constexpr char16_t kWarningCaption[] = u"警告";
// After a delay-loaded library's name where the import viewer lists it beside the others.
inline constexpr char16_t kDelayLoadMarkText[] = u" (延迟加载)";
// Where a data directory's address is a file offset (the Security entry).
inline constexpr char16_t kFileOffsetText[] = u"文件偏移";
// Whether a flag of a header's Characteristics is set.
inline constexpr char16_t kFlagSetText[] = u"已设置";
inline constexpr char16_t kFlagClearText[] = u"未设置";
// A Machine or Subsystem value that has no name.
inline constexpr char16_t kUnknownValueText[] = u"未知";

}  // namespace orv
