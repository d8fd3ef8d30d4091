/* A DLL with Chinese text in its data, as UTF-8 and as UTF-16LE, among English, Russian
   and a character past the Basic Multilingual Plane: the strings table's Unicode forms are
   checked on the output of a real compiler and linker. */
#include <wchar.h>

__declspec(dllexport) const char* Utf8Message(int i) {
  static const char* const texts[] = {"打开文件失败：%s", "混合 ASCII text 和中文",
                                      "Привет, мир", "表情 😀 在这里"};
  return texts[i & 3];
}

__declspec(dllexport) const wchar_t* WideMessage(int i) {
  static const wchar_t* const texts[] = {L"文件打开失败，请重试。", L"Copyright © 2024 某某公司",
                                         L"扩展 B 区：𠀀𠀁", L"Hello, 世界", L"纯英文 only"};
  return texts[i % 5];
}
