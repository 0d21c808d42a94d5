/*
 * Compares debug_text, debug_quoted and display_name with complete expected strings, so a change
 * in spacing, field order or escaping shows up here.
 */
#include <gtest/gtest.h>

#include "protocol/debug_text.hpp"

namespace protocol {
namespace {

TEST(DebugText, ClientPacketsReadAsTheirFields) {
  const struct {
    ClientPacket packet;
    const char* text;
  } cases[] = {
      {client::AuthToken{"string"}, R"(AuthToken("string"))"},
      {client::GetChannelMessages{3, std::nullopt},
       "GetChannelMessages { channel_id: 3, before: None }"},
      {client::GetChannelMessages{3, -4}, "GetChannelMessages { channel_id: 3, before: Some(-4) }"},
      {client::CreateChannel{"new", false}, R"(CreateChannel { name: "new", private: false })"},
      {client::Message{7, "say \"hi\"\n"}, R"(Message { channel_id: 7, content: "say \"hi\"\n" })"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(debug_text(c.packet), c.text);
}

TEST(DebugText, QuotingEscapesQuotesBackslashesAndControls) {
  // The length 15 is given because the text holds a NUL, where a string built from the literal
  // alone would end. The expected tail is an ordinary literal, since a raw one would keep \xC3 as
  // four characters.
  EXPECT_EQ(debug_quoted(std::string("a\"b\\c\td\re\0f\x1b\x7f\xC3\xB6", 15)),
            R"("a\"b\\c\td\re\0f\u{1b}\u{7f})"
            "\xC3\xB6\"");
}

TEST(DebugText, QuotingEscapesC1Controls) {
  // U+009B is the 8-bit control-sequence introducer; U+00A0 is no control.
  EXPECT_EQ(debug_quoted("\xC2\x80\xC2\x9B[2J\xC2\x9F\xC2\xA0"), R"("\u{80}\u{9b}[2J\u{9f})"
                                                                 "\xC2\xA0\"");
}

TEST(DebugText, ErrorCodesDisplayTheirNames) {
  EXPECT_EQ(display_name(Error::ConnectionError), "ConnectionError");
  EXPECT_EQ(display_name(Error::AuthFail), "AuthFail");
  EXPECT_EQ(display_name(Error::Unauthorized), "Unauthorized");
}

}  // namespace
}  // namespace protocol
