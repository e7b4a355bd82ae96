// The engine's output split into its NUL-ended messages, however it is read.
#include "platform/toolkit/webview/engine_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit::webview::internal {
namespace {

using namespace std::string_literals;

struct Framed {
  std::vector<std::string> messages;
  std::vector<bool> intact;  // what each append answered
  size_t pending = 0;
};

Framed Frame(const std::vector<std::string>& reads, size_t limit) {
  MessageFramer framer(limit);
  Framed out;
  for (const std::string& read : reads) {
    out.intact.push_back(
        framer.append(read.data(), read.size(), [&](std::string m) { out.messages.push_back(std::move(m)); }));
  }
  out.pending = framer.pendingBytes();
  return out;
}

TEST(MessageFramerTest, MessagesComeOutWholeAndInOrderHoweverTheReadsCutThem) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
    size_t pending;
  };
  const Case cases[] = {
      {"one read, two messages", {"{\"id\":1}\0{\"id\":2}\0"s}, {"{\"id\":1}", "{\"id\":2}"}, 0},
      {"a message over three reads", {"{\"i", "d\":", "3}\0"s}, {"{\"id\":3}"}, 0},
      {"the end in a read of its own", {"abc", "\0"s, "def"}, {"abc"}, 3},
      {"an end that starts a read", {"ab", "\0cd\0"s}, {"ab", "cd"}, 0},
      {"empty messages and reads", {"", "\0\0"s, "", "x\0"s}, {"", "", "x"}, 0},
      {"nothing ended yet", {"{\"id\":", "4"}, {}, 7},
      {"bytes of every value", {"\x01\xff\n"s, "\r\0"s}, {"\x01\xff\n\r"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Framed framed = Frame(c.reads, 64);
    EXPECT_EQ(framed.messages, c.messages);
    EXPECT_EQ(framed.pending, c.pending);
    EXPECT_EQ(framed.intact, std::vector<bool>(c.reads.size(), true));
  }
}

TEST(MessageFramerTest, AMessageLongerThanTheLimitBreaksTheStream) {
  // At the limit a message still passes; one byte more breaks the stream,
  // whether it is still open or ends in the same read. What came before it
  // is still handed on.
  EXPECT_EQ(Frame({"ok\0"s + std::string(8, 'a'), "\0"s}, 8).messages, (std::vector<std::string>{"ok", "aaaaaaaa"}));
  const Framed open = Frame({"ok\0"s + std::string(5, 'a'), std::string(4, 'a')}, 8);
  EXPECT_EQ(open.messages, std::vector<std::string>{"ok"});
  EXPECT_EQ(open.intact, (std::vector<bool>{true, false}));
  const Framed ended = Frame({"ok\0"s + std::string(9, 'a') + "\0next\0"s}, 8);
  EXPECT_EQ(ended.messages, std::vector<std::string>{"ok"});
  EXPECT_EQ(ended.intact, std::vector<bool>{false});
}

TEST(MessageFramerTest, OneLargeMessageReadInEnginePiecesArrivesIntact) {
  std::string big(3 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  const std::string stream = big + "\0{\"id\":9}\0"s;
  MessageFramer framer(4 << 20);
  std::vector<std::string> messages;
  for (size_t at = 0; at < stream.size(); at += 65536) {
    const size_t n = std::min<size_t>(65536, stream.size() - at);
    ASSERT_TRUE(framer.append(stream.data() + at, n, [&](std::string m) { messages.push_back(std::move(m)); }));
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0] == big);
  EXPECT_EQ(messages[1], "{\"id\":9}");
  EXPECT_EQ(framer.pendingBytes(), 0u);
}

}  // namespace
}  // namespace toolkit::webview::internal
