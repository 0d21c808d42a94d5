/*
 * Compares the text from to_json with exact literals, which fixes member order, spacing and
 * escaping. Client packets run through one parameterized test with a table of cases, while server
 * packets, plain records, escapes, timestamp fractions and the indented form have tests of their
 * own. Calls without a style expect the compact form. Sample packets come from the shared header,
 * so their values are repeated in the literals here.
 */
#include <gtest/gtest.h>

#include "packet_samples.hpp"
#include "protocol/json.hpp"

namespace protocol {
namespace {

using samples::at;

struct WriteCase {
  const char* name;
  ClientPacket packet;
  const char* json;

  // Reports show the case name, which also ends the test's name, instead of the raw bytes of the
  // struct.
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class ClientPacketWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ClientPacketWrite, CompactFormIsExact) {
  EXPECT_EQ(to_json(GetParam().packet), GetParam().json);
}

// An absent "before" is written as null and not left out, so the member is there in both cases.
// BeforeSet uses the smallest signed 64-bit value, whose magnitude does not fit the signed type,
// so a writer that simply negated it would overflow.
INSTANTIATE_TEST_SUITE_P(
    Variants, ClientPacketWrite,
    testing::Values(
        WriteCase{"AuthToken", client::AuthToken{"string"}, R"({"auth_token":"string"})"},
        WriteCase{"BeforeAbsent", client::GetChannelMessages{0, std::nullopt},
                  R"({"get_channel_messages":{"channel_id":0,"before":null}})"},
        WriteCase{"BeforeSet", client::GetChannelMessages{3, -9223372036854775807LL - 1},
                  R"({"get_channel_messages":{"channel_id":3,"before":-9223372036854775808}})"},
        WriteCase{"CreateChannel", client::CreateChannel{"string", false},
                  R"({"create_channel":{"name":"string","private":false}})"},
        WriteCase{"CreatePrivate", client::CreateChannel{" x ", true},
                  R"({"create_channel":{"name":" x ","private":true}})"},
        WriteCase{"Message", client::Message{7, "string"},
                  R"({"message":{"channel_id":7,"content":"string"}})"}),
    [](const auto& info) { return info.param.name; });

TEST(JsonWrite, EscapesOnlyQuoteBackslashAndControls) {
  const std::string content = "\"\\\n\xC3\xB6/\b\t\f\r\x01\x1f\x7f";
  EXPECT_EQ(to_json(ClientPacket{client::Message{1, content}}),
            "{\"message\":{\"channel_id\":1,\"content\":"
            "\"\\\"\\\\\\n\xC3\xB6/\\b\\t\\f\\r\\u0001\\u001f\x7f\"}}");
}

TEST(JsonWrite, NulInsideTextIsEscaped) {
  // The explicit length 3 keeps the NUL and the "b" behind it in the string.
  EXPECT_EQ(to_json(User{std::string("a\0b", 3)}), R"({"name":"a\u0000b"})");
}

TEST(JsonWrite, ServerPacketsAndRecords) {
  EXPECT_EQ(to_json(ServerPacket{samples::new_message()}),
            R"({"new_message":{"id":42,"user":{"name":"alice"},"channel_id":7,)"
            R"("timestamp":"2016-07-08T09:10:11","content":"hi <image:http://x/y.png>"}})");
  EXPECT_EQ(to_json(ServerPacket{samples::server_data()}),
            R"({"server_data":{"name":"n00bs","channels":[{"id":1,"name":"general"},)"
            R"({"id":-2,"name":"random"}],"members":[{"user_id":5,"username":"bob"}]}})");
  // Empty lists are written as [] and not dropped.
  EXPECT_EQ(to_json(ServerPacket{server::ServerData{"s", {}, {}}}),
            R"({"server_data":{"name":"s","channels":[],"members":[]}})");
  EXPECT_EQ(to_json(ServerPacket{server::Error{Error::Unauthorized, "no"}}),
            R"({"error":{"code":"unauthorized","reason":"no"}})");
  EXPECT_EQ(to_json(ServerPacket{server::LoginSuccess{{1, "u", true}}}),
            R"({"login_success":{"user":{"user_id":1,"username":"u","admin":true}}})");
  EXPECT_EQ(to_json(lumoauth::LoginDetails{"me", ""}), R"({"username":"me","hashword":""})");
  // An Error by itself becomes a bare JSON string, in the same lower-case spelling that the "code"
  // member uses.
  EXPECT_EQ(to_json(Error::ConnectionError), R"("connection_error")");
}

// The fraction has 0, 3, 6 or 9 digits, whichever is the fewest that loses nothing. For example,
// 120'000 ns is 120 microseconds: three digits would lose it, so six are written, padded to
// .000120.
TEST(JsonWrite, TimestampFractionUsesShortestExactWidth) {
  const struct {
    std::uint32_t nanos;
    const char* text;
  } cases[] = {
      {0, "2016-07-08T09:10:11"},
      {250'000'000, "2016-07-08T09:10:11.250"},
      {1'000, "2016-07-08T09:10:11.000001"},
      {1, "2016-07-08T09:10:11.000000001"},
      {123'456'789, "2016-07-08T09:10:11.123456789"},
      {120'000, "2016-07-08T09:10:11.000120"},
  };
  for (const auto& c : cases) {
    auto message = samples::new_message();
    message.timestamp = at(2016, 7, 8, 9, 10, 11, c.nanos);
    const auto json = to_json(ServerPacket{message});
    // The closing quote is part of the search, since without it the text with no fraction would
    // also match any longer one.
    EXPECT_NE(json.find(std::string("\"timestamp\":\"") + c.text + "\""), std::string::npos)
        << json;
  }
}

// Each level adds two blanks, list elements included, and the last brace has no newline after it.
TEST(JsonWrite, PrettyFormIndentsTwoBlanksPerLevel) {
  EXPECT_EQ(to_json(ServerPacket{samples::server_data()}, JsonStyle::Pretty),
            "{\n"
            "  \"server_data\": {\n"
            "    \"name\": \"n00bs\",\n"
            "    \"channels\": [\n"
            "      {\n"
            "        \"id\": 1,\n"
            "        \"name\": \"general\"\n"
            "      },\n"
            "      {\n"
            "        \"id\": -2,\n"
            "        \"name\": \"random\"\n"
            "      }\n"
            "    ],\n"
            "    \"members\": [\n"
            "      {\n"
            "        \"user_id\": 5,\n"
            "        \"username\": \"bob\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
  // An empty list stays on one line as [] even in the indented form.
  EXPECT_EQ(to_json(ServerPacket{server::ServerData{"s", {}, {}}}, JsonStyle::Pretty),
            "{\n  \"server_data\": {\n    \"name\": \"s\",\n    \"channels\": [],\n"
            "    \"members\": []\n  }\n}");
  EXPECT_EQ(to_json(ClientPacket{client::AuthToken{"t"}}, JsonStyle::Pretty),
            "{\n  \"auth_token\": \"t\"\n}");
}

}  // namespace
}  // namespace protocol
