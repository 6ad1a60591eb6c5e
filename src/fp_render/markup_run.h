// Short runs of drawing markup put together on the stack and appended to the
// document in one piece. Most of a drawing is such runs (an element's name,
// a few attributes holding numbers, its paint), and every append to a
// std::string is a call and a copy of its own; a run of eight pieces costs
// one.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "fp_render/number_format.h"

// Collects pieces and appends them to `out` when the room runs short and
// when the run ends. While a run is alive, nothing else may append to its
// string: the pieces it holds would land after what was appended.
class MarkupRun {
 public:
  explicit MarkupRun(std::string& out) : out_(out) {}
  ~MarkupRun() { flush(); }
  MarkupRun(const MarkupRun&) = delete;
  MarkupRun& operator=(const MarkupRun&) = delete;

  MarkupRun& operator<<(std::string_view text) {
    if (text.size() > kRoom - size_) {
      flush();
      if (text.size() > kRoom) {
        out_.append(text);
        return *this;
      }
    }
    std::memcpy(buffer_ + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }

  MarkupRun& operator<<(char c) {
    if (size_ == kRoom) flush();
    buffer_[size_++] = c;
    return *this;
  }

  // `value` in three places, as append_mm writes it.
  MarkupRun& mm(double value) {
    if (kRoom - size_ < kMaxMmChars) flush();
    size_ = static_cast<size_t>(write_mm(buffer_ + size_, value) - buffer_);
    return *this;
  }

  // The attribute ` name="value"`, as append_mm_attr writes it. The name is
  // a literal, so that its copy has a fixed size.
  template <size_t N>
  MarkupRun& mm_attr(const char (&name)[N], double value) {
    static_assert(N > 1);
    if (kRoom - size_ < N + 3 + kMaxMmChars) flush();
    char* at = buffer_ + size_;
    *at++ = ' ';
    std::memcpy(at, name, N - 1);
    at += N - 1;
    *at++ = '=';
    *at++ = '"';
    at = write_mm(at, value);
    *at++ = '"';
    size_ = static_cast<size_t>(at - buffer_);
    return *this;
  }

  // Appends what the run holds to its string.
  void flush() {
    out_.append(buffer_, size_);
    size_ = 0;
  }

 private:
  // Twice the longest number and then some: a flush is rare.
  static constexpr size_t kRoom = 1024;
  static_assert(kRoom >= 2 * kMaxMmChars);

  std::string& out_;
  size_t size_ = 0;
  char buffer_[kRoom];
};
