// The engine's output split into its NUL-ended messages, however it is read.
#include "platform/toolkit/webview/engine_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit::webview::internal {
namespace {

using namespace std::string_literals;

// One event the framer reported as skipped: its length without the ending NUL, and the start of
// its text. The head is copied into a string because the callback is handed only a view. The
// defaulted comparison lets the tests compare whole vectors of these.
struct Skipped {
  size_t bytes;
  std::string head;
  bool operator==(const Skipped&) const = default;
};

// Everything one framer gave over a run of reads, gathered so that a test can check the callbacks,
// the answers and the unfinished rest separately.
struct Framed {
  std::vector<std::string> messages;
  std::vector<Skipped> skipped;
  std::vector<bool> intact;  // what each append answered
  size_t pending = 0;
};

// Feeds the reads to a single framer in order, so a message may span several of them. It does not
// stop when an append answers false, so `intact` holds one entry per read, and a broken stream
// shows as false at the read that broke it.
Framed Frame(const std::vector<std::string>& reads, MessageFramer::Limits limits) {
  MessageFramer framer(limits);
  Framed out;
  for (const std::string& read : reads) {
    out.intact.push_back(framer.append(
        read.data(), read.size(), [&](std::string m) { out.messages.push_back(std::move(m)); },
        [&](size_t bytes, std::string_view head) { out.skipped.push_back({bytes, std::string(head)}); }));
  }
  // Taken after the last read, so it counts only the bytes kept for a message whose NUL has not
  // come.
  out.pending = framer.pendingBytes();
  return out;
}

// For cases about the message limit alone; the event bound keeps its default.
Framed Frame(const std::vector<std::string>& reads, size_t limit) {
  return Frame(reads, MessageFramer::Limits{.maxMessageBytes = limit});
}

// An event of exactly `bytes` bytes (no NUL), as the engine writes one.
std::string Event(size_t bytes, const std::string& start = "{\"method\":\"Runtime.bindingCalled\",\"params\":{\"payload\":\"") {
  // The filler stops 3 bytes short to leave room for the closing `"}}`. With the default start of
  // 55 bytes, Event(128) is 55 + 70 + 3 bytes. `bytes` must be at least the start's length plus 3,
  // or the resize cuts the start itself.
  std::string text = start;
  text.resize(bytes - 3, 'p');
  return text + "\"}}";
}

// `text` cut into reads of `size` bytes.
std::vector<std::string> Cut(const std::string& text, size_t size) {
  std::vector<std::string> reads;
  // The last read may be shorter, as substr stops at the end of the text. A `size` of 0 would
  // never advance.
  for (size_t at = 0; at < text.size(); at += size) reads.push_back(text.substr(at, size));
  return reads;
}

TEST(MessageFramerTest, MessagesComeOutWholeAndInOrderHoweverTheReadsCutThem) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
    size_t pending;
  };
  // The `s` suffix keeps the NULs inside the literals; a plain literal would end at its first one.
  // Two NULs in a row give two empty messages, and an empty read changes nothing. In "nothing
  // ended yet" the 6 and 1 bytes of the two reads stay pending as 7.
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
  // The limit counts each message by itself: the first read holds 8 bytes, but only 5 belong to
  // the open message. The second read brings it to 9, over the limit of 8, so that append fails
  // without waiting for a NUL.
  const Framed open = Frame({"ok\0"s + std::string(5, 'a'), std::string(4, 'a')}, 8);
  EXPECT_EQ(open.messages, std::vector<std::string>{"ok"});
  EXPECT_EQ(open.intact, (std::vector<bool>{true, false}));
  // "next" is complete in the same read but is not handed on, since nothing after the breaking
  // message counts.
  const Framed ended = Frame({"ok\0"s + std::string(9, 'a') + "\0next\0"s}, 8);
  EXPECT_EQ(ended.messages, std::vector<std::string>{"ok"});
  EXPECT_EQ(ended.intact, std::vector<bool>{false});
}

TEST(MessageFramerTest, AnEventPastItsBoundIsSkippedUnkeptAndTheStreamGoesOn) {
  // The two bounds lie apart so that a text between 129 and 256 bytes tells them apart: an event
  // of that size is skipped, while anything else is still delivered.
  const MessageFramer::Limits limits{.maxMessageBytes = 256, .maxEventBytes = 128};
  // 229 bytes in all: past the event bound, within the message bound.
  const std::string answer = "{\"id\":7,\"result\":{\"data\":\"" + std::string(200, 'd') + "\"}}";
  const std::string spaced = Event(300, " {\n \"method\" : \"Page.big\", \"params\":{\"text\":\"");
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
    std::vector<Skipped> skipped;
    size_t pending;
  };
  // Heads are the first 96 bytes, which in reads of 7 bytes must be put together from 14 reads. A
  // skipped event is reported only at its NUL, so the unfinished one of 300 bytes yields neither a
  // report nor pending bytes. The one of 1000 bytes is over both bounds and is skipped all the
  // same, leaving the stream intact.
  const Case cases[] = {
      {"an event at its bound", {Event(128) + "\0"s}, {Event(128)}, {}, 0},
      {"an event one byte past it", {Event(129) + "\0{\"id\":1}\0"s}, {"{\"id\":1}"}, {{129, Event(129).substr(0, 96)}}, 0},
      {"an event past it in reads of 7 bytes",
       Cut(Event(129) + "\0{\"id\":1}\0"s, 7),
       {"{\"id\":1}"},
       {{129, Event(129).substr(0, 96)}},
       0},
      {"an event past the message bound too", {Event(1000) + "\0{}\0"s}, {"{}"}, {{1000, Event(1000).substr(0, 96)}}, 0},
      {"spaces around its method", {spaced + "\0"s}, {}, {{300, spaced.substr(0, 96)}}, 0},
      {"an unfinished event past it keeps nothing", Cut(Event(300), 64), {}, {}, 0},
      {"an answer past the event bound", {answer + "\0"s}, {answer}, {}, 0},
      {"text that is no event past it", {std::string(200, 'z') + "\0"s}, {std::string(200, 'z')}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Framed framed = Frame(c.reads, limits);
    EXPECT_EQ(framed.messages, c.messages);
    EXPECT_EQ(framed.skipped, c.skipped);
    EXPECT_EQ(framed.pending, c.pending);
    EXPECT_EQ(framed.intact, std::vector<bool>(c.reads.size(), true));
  }
  // Past the message bound, anything but an event still breaks the stream.
  EXPECT_EQ(Frame({std::string(257, 'z')}, limits).intact, std::vector<bool>{false});
}

TEST(MessageFramerTest, AnEventIsToldByItsStartAndNamesItsMethod) {
  struct Case {
    std::string start;
    bool event;
    std::string method;
  };
  // Only a first key of "method" makes an event, so the text with "id" before it is none. A start
  // may be cut anywhere: once the key is there it counts as an event, but a name that is
  // unfinished, holds an escape or is not a string reads as empty.
  const Case cases[] = {
      {"{\"method\":\"Runtime.bindingCalled\",\"params\":{}}", true, "Runtime.bindingCalled"},
      {" \t{\r\n\"method\" :\"Page.x\"", true, "Page.x"},
      {"{\"method\":\"Runtime.bind", true, ""},
      {"{\"method\":\"a\\\"b\"", true, ""},
      {"{\"method\":3", true, ""},
      {"{\"meth", false, ""},
      {"{\"id\":1,\"method\":\"x\"}", false, ""},
      {"[\"method\"]", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(StartsAsEvent(c.start), c.event);
    EXPECT_EQ(EventMethod(c.start), c.method);
  }
}

TEST(MessageFramerTest, OneLargeMessageReadInEnginePiecesArrivesIntact) {
  std::string big(3 << 20, 'x');
  // Marks the filler at steps that do not divide the read size, so the marks sit elsewhere in each
  // successive read and a lost, repeated or swapped piece shows in the comparison.
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  const std::string stream = big + "\0{\"id\":9}\0"s;
  MessageFramer framer(4 << 20);
  std::vector<std::string> messages;
  // The large message fills exactly 48 reads of 64 KiB, so its NUL is the first byte of the last
  // read.
  for (size_t at = 0; at < stream.size(); at += 65536) {
    const size_t n = std::min<size_t>(65536, stream.size() - at);
    ASSERT_TRUE(framer.append(stream.data() + at, n, [&](std::string m) { messages.push_back(std::move(m)); }));
  }
  ASSERT_EQ(messages.size(), 2u);
  // Compared as a bool so that a failure does not print megabytes of text.
  EXPECT_TRUE(messages[0] == big);
  EXPECT_EQ(messages[1], "{\"id\":9}");
  EXPECT_EQ(framer.pendingBytes(), 0u);
}

}  // namespace
}  // namespace toolkit::webview::internal
