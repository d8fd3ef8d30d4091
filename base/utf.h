// Text between UTF-16, the windows' and the listings' own, and the bytes of the dump's
// output and of its paths.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// UTF-16 to UTF-8, for the dump tool and tests; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// The same added to the end of `out`, whose room a caller that writes many texts keeps.
void AppendUtf8(std::u16string_view text, std::string& out);
// UTF-8 to UTF-16; every byte that is not part of UTF-8 (a broken or cut sequence, an
// overlong form, an encoded surrogate, a code point past U+10FFFF) becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
// The same with unpaired surrogates kept (WTF-8), for a Windows name held as bytes; a
// pair written as two surrogates keeps the first and makes the second U+FFFD.
std::string ToWtf8(std::u16string_view text);
std::u16string FromWtf8(std::string_view text);

}  // namespace orv
