// Walking the parentheses of S-expression text. Footprint files are mostly
// numbers and names between parentheses; the drawing pipeline finds its
// elements by their "(" and their matching ")", so it visits only those
// bytes, sixteen bytes a step.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Calls `visit(position, c)` for every "(" and ")" of `text` in order, `c`
// being the character. Stops early when `visit` returns false.
template <typename Visit>
void for_each_paren(std::string_view text, Visit visit) {
  const char* const data = text.data();
  const size_t size = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('(');
  const __m128i close = _mm_set1_epi8(')');
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, open), _mm_cmpeq_epi8(chunk, close))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (!visit(at, data[at])) return;
      mask &= mask - 1;
    }
  }
#endif
  for (; i < size; ++i) {
    if ((data[i] == '(' || data[i] == ')') && !visit(i, data[i])) return;
  }
}

// Whether `text` continues with `word` at `at`. For the short keywords of
// footprint files a byte loop beats a call to memcmp.
inline bool continues_with(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (text[at + i] != word[i]) return false;
  }
  return true;
}
