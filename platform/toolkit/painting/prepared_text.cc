#include "platform/toolkit/painting/prepared_text.h"

#include <deque>
#include <utility>

namespace toolkit {

namespace {

struct Offered {
  InlineSpanRef span;
  TextLayoutOptions options;
  std::unique_ptr<TextLayout> layout;
};

// Enough for the titles of one card laid out before their paragraphs are;
// a layout that nobody takes does not stay for long.
constexpr size_t kWaiting = 4;

std::deque<Offered>& Waiting() {
  thread_local std::deque<Offered> waiting;
  return waiting;
}

}  // namespace

PreparedLayout::PreparedLayout(InlineSpanRef span, TextLayoutOptions options)
    : span_(std::move(span)), options_(std::move(options)), layout_(std::make_unique<TextLayout>(span_, options_)) {}

void PreparedLayout::offer() && {
  if (!span_ || !layout_) return;
  std::deque<Offered>& waiting = Waiting();
  waiting.push_back({std::move(span_), std::move(options_), std::move(layout_)});
  while (waiting.size() > kWaiting) waiting.pop_front();
}

std::unique_ptr<TextLayout> PreparedLayout::take(const InlineSpanRef& span, const TextLayoutOptions& options) {
  std::deque<Offered>& waiting = Waiting();
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if (it->span == span && it->options == options) {
      std::unique_ptr<TextLayout> layout = std::move(it->layout);
      waiting.erase(it);
      return layout;
    }
  }
  return nullptr;
}

}  // namespace toolkit
