// UTF-8, the form the host's terminals and text files take: one code point appended as its
// bytes, and one read back with malformed and overlong sequences refused. The screen and
// marltool's text columns both go through these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends the UTF-8 bytes of code point `cp` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes the UTF-8 character at `pos` into `cp` and moves `pos` past it; false (and `pos`
// left alone) for a malformed, cut-off or overlong sequence, a surrogate or a code point
// above U+10FFFF.
bool DecodeUtf8(std::string_view s, size_t& pos, char32_t& cp);

}  // namespace platform
