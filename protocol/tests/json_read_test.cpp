/*
 * Reads JSON text into packets and records and checks either the value or the error message.
 * Values are written and read back, different spellings must give one packet, malformed texts must
 * fail with a known fragment, and paired texts must read alike. One test keeps a single JsonReader
 * across several reads; the others go through from_json, which makes a new reader per call.
 * Expected packets come from the shared samples, so a change to new_message there must be repeated
 * in the literals here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet_samples.hpp"
#include "protocol/json.hpp"

namespace protocol {
namespace {

// One-off read with a fresh reader.
template <JsonValue T>
ReadResult<T> from_json(std::string_view text) {
  // The reader is a temporary that is gone when the call returns, so nothing carries over from one
  // check to the next.
  return JsonReader().read<T>(text);
}

using samples::at;

// T is both the type written and the type read back, so a caller has to pass a ServerPacket or
// ClientPacket, not a bare alternative, to have the variant name in the text.
template <class T>
void expect_round_trip(const T& value) {
  for (const auto style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    const auto json = to_json(value, style);
    const auto back = from_json<T>(json);
    // A failed read has no value to compare, hence ASSERT. It leaves only this helper, so the
    // calling test still goes on to its next value.
    ASSERT_TRUE(back.ok()) << json << "\n" << back.error().message;
    EXPECT_EQ(back.value(), value) << json;
  }
}

TEST(JsonRead, EveryPacketAndRecordRoundTrips) {
  auto fractional = samples::new_message();
  // Leap day with all nine fraction digits in use, so a lost nanosecond would show.
  fractional.timestamp = at(2024, 2, 29, 23, 59, 59, 999'999'999);
  auto ancient = samples::new_message();
  // Year 0 here and year 9999 below are the two ends of what a four-digit year can express.
  ancient.timestamp = at(0, 1, 1, 0, 0, 0);
  auto far = samples::new_message();
  far.timestamp = at(9999, 12, 31, 23, 59, 59, 1);
  far.content = "\"\\\n\xC3\xB6 \x01 \xF0\x9F\x98\x80";

  // The list type is spelled out because its elements have different types; each is converted to
  // ServerPacket on the way in.
  for (const ServerPacket& packet : std::initializer_list<ServerPacket>{
           samples::server_data(), server::ServerData{"", {}, {}}, samples::new_message(),
           fractional, ancient, far, server::LoginSuccess{{-1, "x", true}},
           server::Error{Error::AuthFail, "r"}, server::Error{Error::ConnectionError, ""}}) {
    expect_round_trip(packet);
  }
  for (const ClientPacket& packet : std::initializer_list<ClientPacket>{
           client::AuthToken{""}, client::GetChannelMessages{1, std::nullopt},
           client::GetChannelMessages{1, 99}, client::CreateChannel{"c", true},
           client::Message{-5, "line\nbreak"}}) {
    expect_round_trip(packet);
  }
  expect_round_trip(User{"u"});
  // The largest signed 64-bit id, with the smallest on the next line. That one is written as a
  // subtraction because 9223372036854775808 does not fit a long long before the minus is applied.
  expect_round_trip(Member{9223372036854775807LL, "m"});
  expect_round_trip(Channel{-9223372036854775807LL - 1, "c"});
  expect_round_trip(Error::Unauthorized);
  expect_round_trip(lumoauth::LoginDetails{"a", "b"});
  expect_round_trip(lumoauth::UserDetails{3, "d", false});
}

// The name becomes the last part of the test's name, so GoogleTest needs it to be unique within
// the suite and made of letters, digits or underscores.
struct AcceptCase {
  const char* name;
  const char* json;

  // GoogleTest finds this through the argument's type and prints the case name in reports instead
  // of the bytes of the struct.
  friend void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }
};

class AcceptedForms : public testing::TestWithParam<AcceptCase> {};

// Every text here means the same packet: samples::new_message().
TEST_P(AcceptedForms, ReadAsTheSamePacket) {
  const auto result = from_json<ServerPacket>(GetParam().json);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), ServerPacket{samples::new_message()});
}

INSTANTIATE_TEST_SUITE_P(
    NewMessage, AcceptedForms,
    testing::Values(
        AcceptCase{"Canonical",
                   R"({"new_message":{"id":42,"user":{"name":"alice"},"channel_id":7,)"
                   R"("timestamp":"2016-07-08T09:10:11","content":"hi <image:http://x/y.png>"}})"},
        AcceptCase{"BlanksEverywhere",
                   " \t\r\n{ \"new_message\" : { \"id\" : 42 , \"user\" : { \"name\" : \"alice\" }"
                   " , \"channel_id\" : 7 , \"timestamp\" : \"2016-07-08T09:10:11\" , "
                   "\"content\" : \"hi <image:http://x/y.png>\" } } \r\n"},
        AcceptCase{"MembersInAnyOrder",
                   R"({"new_message":{"content":"hi <image:http://x/y.png>","channel_id":7,)"
                   R"("timestamp":"2016-07-08T09:10:11","user":{"name":"alice"},"id":42}})"},
        AcceptCase{"ArrayForm", R"({"new_message":[42,["alice"],7,"2016-07-08T09:10:11",)"
                                R"("hi <image:http://x/y.png>"]})"},
        AcceptCase{"UnknownMembersSkipped",
                   R"({"new_message":{"extra":{"deep":[1,2,{"x":null}]},"id":42,)"
                   R"("user":{"name":"alice","avatar":"a.png"},"channel_id":7,"big":1e400,)"
                   R"("huge":123456789012345678901234567890,"neg":-9223372036854775809,)"
                   R"("float":1.5,"timestamp":"2016-07-08T09:10:11",)"
                   R"("content":"hi <image:http://x/y.png>"}})"},
        AcceptCase{
            "EscapesDecoded",
            R"({"new_message":{"id":42,"user":{"name":"\u0061lice"},"channel_id":7,)"
            R"("timestamp":"2016-07-08T09:10:11","content":"hi <image:http:\/\/x\/y.png>"}})"}),
    [](const auto& info) { return info.param.name; });

// The unknown "motd" stands between known members, so skipping it must leave the reader at
// "channels". Empty lists are valid and give empty vectors.
TEST(JsonRead, ServerDataWithExtraMemberAndEmptyLists) {
  const auto result = from_json<ServerPacket>(
      R"({"server_data":{"name":"s","motd":"hi","channels":[],"members":[]}})");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), (ServerPacket{server::ServerData{"s", {}, {}}}));
}

// The pair combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes the four UTF-8 bytes
// F0 9F 98 80. Encoding each half by itself would give six bytes that are not valid UTF-8.
TEST(JsonRead, SurrogatePairDecodesToOneCharacter) {
  const auto result = from_json<User>(R"({"name":"\ud83d\ude00"})");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().name, "\xF0\x9F\x98\x80");
}

TEST(JsonRead, BeforeAcceptsNullAndIntegers) {
  // Null in the array form must give an empty optional, not zero. The second text uses the object
  // form with "before" first, so its value has to be matched by name and not by position.
  const auto absent = from_json<ClientPacket>(R"({"get_channel_messages":[1,null]})");
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(absent.value(), (ClientPacket{client::GetChannelMessages{1, std::nullopt}}));
  const auto set =
      from_json<ClientPacket>(R"({"get_channel_messages":{"before":5,"channel_id":1}})");
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set.value(), (ClientPacket{client::GetChannelMessages{1, 5}}));
}

// Three levels give [[[1]]] or [[[]]]. Zero levels without a value give no text at all, which
// would leave packet_nested with a member lacking its value, so that function needs at least 3
// levels when with_value is false.
std::string nested_arrays(int levels, bool with_value) {
  return std::string(levels, '[') + (with_value ? "1" : "") + std::string(levels, ']');
}

// A valid packet with `levels` of nesting in total, the excess inside a skipped member.
std::string packet_nested(int levels, bool with_value) {
  // {"error":{ ... }} is two levels already.
  return R"({"error":{"code":"auth_fail","reason":"r","x":)" +
         nested_arrays(levels - 2, with_value) + "}}";
}

// At the limit of 128, two levels are the packet's own objects and 126 are arrays in the skipped
// member, so the depth must be counted inside skipped values as well. Both innermost forms are
// tried because an empty array is a level too, although nothing is read inside it.
TEST(JsonRead, NestingOf128LevelsIsAcceptedAnd129Rejected) {
  for (const bool with_value : {true, false}) {
    SCOPED_TRACE(with_value ? "innermost holds a value" : "innermost is empty");
    EXPECT_TRUE(from_json<ServerPacket>(packet_nested(127, with_value)).ok());
    const auto at_limit = from_json<ServerPacket>(packet_nested(128, with_value));
    EXPECT_TRUE(at_limit.ok()) << at_limit.error().message;
    const auto beyond = from_json<ServerPacket>(packet_nested(129, with_value));
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().message, "nesting deeper than 128 levels");
    // Far beyond the limit only the failure matters; the exact message is checked one level past
    // it.
    EXPECT_FALSE(from_json<ServerPacket>(packet_nested(400, with_value)).ok());
  }
}

// Each round puts a plain packet, a deeply nested one, a failing one and one with an oversized
// number through the same reader. Repeating the round means that each kind also follows the
// others, so anything left over from an earlier read, above all from the failed one, would change
// a later result.
TEST(JsonRead, ReaderIsReusableAcrossFallbacks) {
  JsonReader reader;
  const std::string canonical = to_json(ServerPacket{samples::new_message()});
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(reader.read<ServerPacket>(canonical).ok());
    EXPECT_TRUE(reader.read<ServerPacket>(packet_nested(128, true)).ok());
    // The oversized number is the variant's content here, so the read must fail. In the next text
    // a similar number sits in an unknown member and is skipped, so that read must succeed.
    EXPECT_FALSE(reader.read<ServerPacket>(R"({"error":1e400})").ok());
    EXPECT_TRUE(
        reader.read<ServerPacket>(R"({"error":{"code":"auth_fail","reason":"r","n":1e999}})").ok());
  }
}

// A new_message line read as it stands and with an unknown member put in at "@": the member
// turns the reader's quick way for plain new_message lines off and is skipped by the general
// way, so both readings must give the same packet, or the same error.
TEST(JsonRead, NewMessagesReadTheSameWhateverWayTheReaderTakes) {
  // These two pieces are the well-formed part shared by most lines, which leaves the oddity of
  // each line easy to see.
  const std::string user = R"("user":{"name":"ann"})";
  const std::string rest = R"("channel_id":2,"timestamp":"2026-12-15T13:37:42.25","content":"hi")";
  // Some lines are valid and others are not, and the test does not say which: it asks only that
  // both readings agree. The oddities include blanks, escaped names, -0, 1.0, an id one past the
  // signed 64-bit maximum, a repeated id, a missing id, February 30 and a second variant member.
  // In the object lines the marker comes right after the inner brace, because the inserted member
  // ends with a comma and needs another member behind it.
  const std::vector<std::string> lines = {
      R"({"new_message":{@"id":1,)" + user + "," + rest + "}}",
      R"( { "new_message" : { @"content" : "b\u00e9\n\"q\"" , "timestamp":"2026-12-15T13:37:42",)"
      R"( "channel_id" : -7 , "user" : { "name" : "" } , "id" : 0 } } )",
      R"({"new_\u006dessage":{@"i\u0064":1,)" + user + "," + rest + "}}",
      R"({"new_message":{@"id":-0,)" + user + "," + rest + "}}",
      R"({"new_message":{@"id":1.0,)" + user + "," + rest + "}}",
      R"({"new_message":{@"id":9223372036854775808,)" + user + "," + rest + "}}",
      R"({"new_message":{@"id":"1",)" + user + "," + rest + "}}",
      R"({"new_message":{@"id":1,"user":["ann"],)" + rest + "}}",
      R"({"new_message":{@"id":1,"user":{"name":"ann","admin":true},)" + rest + "}}",
      R"({"new_message":{@"id":1,"user":{},)" + rest + "}}",
      R"({"new_message":{@"id":1,"id":2,)" + user + "," + rest + "}}",
      R"({"new_message":{@)" + user + "," + rest + "}}",
      R"({"new_message":{@"id":1,)" + user +
          R"(,"channel_id":2,"timestamp":"2026-02-30T00:00:00","content":"hi"}})",
      R"({"new_message":{@"id":1,)" + user + R"(,"channel_id":2,"timestamp":5,"content":"hi"}})",
      R"({"new_message":{@"id":1,)" + user + "," + rest + R"(},"error":null})",
      R"({"new_message":[1,{"name":"ann"},2,"2026-12-15T13:37:42","hi"@]})",
  };
  for (const auto& line : lines) {
    std::string plain = line, general = line;
    // Inside this loop the name means the marker's position and hides samples::at.
    const auto at = line.find('@');
    // Without a marker, erase would throw for a position past the end, so a line that lacks one
    // stops the test here.
    ASSERT_NE(at, std::string::npos) << line;
    plain.erase(at, 1);
    // An array has no place for a named member, so where the marker stands before "]" it is just
    // removed and both texts are the same. That line then checks only that two reads of one text
    // agree.
    general.replace(at, 1, line[at + 1] == ']' ? "" : R"("zz":[1,{"a":null}],)");
    const auto quick = from_json<ServerPacket>(plain);
    const auto slow = from_json<ServerPacket>(general);
    // This must stop the test, because the code below takes value() or error() from both results
    // on the strength of quick.ok() alone.
    ASSERT_EQ(quick.ok(), slow.ok()) << plain;
    if (quick.ok()) {
      EXPECT_EQ(quick.value(), slow.value()) << plain;
    } else {
      // Whole messages are compared, so they must not depend on where in the text the error lies:
      // the inserted member moves everything behind it by 20 bytes. A line whose error names a
      // byte position would fail here even if both ways agreed.
      EXPECT_EQ(quick.error().message, slow.error().message) << plain;
    }
  }
}

struct RejectCase {
  const char* name;
  // Held as a std::string because many cases are joined from pieces at run time, and a pointer
  // into such a temporary would dangle.
  std::string json;
  const char* message;  // a fragment the error must contain

  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class RejectedTexts : public testing::TestWithParam<RejectCase> {};

// The message is searched for a fragment, so a case can leave out the path or byte position around
// it, or include them where they are the point, as "server_data.channels[1].id" does.
TEST_P(RejectedTexts, AreNotPackets) {
  const auto result = from_json<ServerPacket>(GetParam().json);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find(GetParam().message), std::string::npos)
      << result.error().message;
}

// Ends just before the value of "reason", so each case supplies that value and the closing braces,
// right or wrong.
const std::string error_packet_head = R"({"error":{"code":"auth_fail","reason":)";
// Ends after "channel_id" and its comma, so what follows must start with the timestamp member.
const std::string message_head = R"({"new_message":{"id":1,"user":{"name":"a"},"channel_id":2,)";

// The timestamp goes in without escaping, so it must hold no quote or backslash, or the JSON
// itself would break and the case would fail for another reason than its date.
std::string with_timestamp(const std::string& ts) {
  return message_head + R"("timestamp":")" + ts + R"(","content":"c"}})";
}

// Integers fail in two ways: 9223372036854775808 is 2^63, which still fits an unsigned 64-bit
// number and is reported as out of range, while 2^64 and -2^63 - 1 fit no 64-bit type and are
// reported by byte position. A broken surrogate is an error even in a skipped member, unlike an
// oversized number there. ClientVariantFromServer uses a name that is valid for ClientPacket, to
// show that the two directions keep separate sets of names.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RejectedTexts,
    testing::Values(
        RejectCase{"Empty", "", "invalid JSON"}, RejectCase{"BlanksOnly", "  \n", "invalid JSON"},
        RejectCase{"EmptyObject", "{}", "found 0 members"},
        RejectCase{"TrailingText", error_packet_head + R"("r"}} x)", "invalid JSON"},
        RejectCase{"TrailingComma", error_packet_head + R"("r"},})", "invalid JSON"},
        RejectCase{"TrailingCommaInside", error_packet_head + R"("r",}})", "invalid JSON"},
        RejectCase{"TwoValues", error_packet_head + R"("r"}}{})", "invalid JSON"},
        RejectCase{"BareVariantName", R"("server_data")", "expected an object"},
        RejectCase{
            "TwoVariantMembers",
            R"({"error":{"code":"auth_fail","reason":"r"},"login_success":{"user":[1,"u",true]}})",
            "found 2 members"},
        RejectCase{"UnknownVariant", R"({"hello":{}})", "unknown variant \"hello\""},
        RejectCase{"ClientVariantFromServer", R"({"auth_token":"t"})", "unknown variant"},
        RejectCase{"UnknownErrorCode", R"({"error":{"code":"oops","reason":"r"}})",
                   "error.code: unknown error code"},
        RejectCase{"MissingField", R"({"error":{"code":"auth_fail"}})", "missing field `reason`"},
        RejectCase{"RepeatedField", error_packet_head + R"("r","reason":"s"}})",
                   "repeated field `reason`"},
        RejectCase{"ArrayTooShort", R"({"error":["auth_fail"]})", "expected an array of 2"},
        RejectCase{"ArrayTooLong", R"({"error":["auth_fail","r",1]})", "expected an array of 2"},
        RejectCase{"StringForInteger",
                   R"({"new_message":{"id":"1","user":{"name":"a"},"channel_id":2,)"
                   R"("timestamp":"2016-07-08T09:10:11","content":"c"}})",
                   "new_message.id: expected an integer, found a string"},
        RejectCase{
            "WrongTypeNested",
            R"({"server_data":{"name":"s","channels":[{"id":1,"name":"a"},{"id":"2","name":"b"}],"members":[]}})",
            "server_data.channels[1].id: expected an integer, found a string"},
        RejectCase{"BoolForString", R"({"error":{"code":"auth_fail","reason":true}})",
                   "expected a string, found a boolean"},
        RejectCase{"IntegerForBool",
                   R"({"login_success":{"user":{"user_id":1,"username":"u","admin":1}}})",
                   "expected a boolean"},
        RejectCase{"NullForInteger", R"({"login_success":{"user":[null,"u",true]}})",
                   "expected an integer, found null"},
        RejectCase{"ObjectForList", R"({"server_data":{"name":"s","channels":{},"members":[]}})",
                   "expected an array"},
        RejectCase{"FractionalInteger", R"({"login_success":{"user":[1.0,"u",true]}})",
                   "found a number with a fraction"},
        RejectCase{"ExponentInteger", R"({"login_success":{"user":[1e2,"u",true]}})",
                   "found a number with a fraction"},
        RejectCase{"IntegerAboveRange",
                   R"({"login_success":{"user":[9223372036854775808,"u",true]}})",
                   "outside the signed 64-bit range"},
        RejectCase{"IntegerFarAboveRange",
                   R"({"login_success":{"user":[18446744073709551616,"u",true]}})",
                   "not a 64-bit integer at byte"},
        RejectCase{"IntegerBelowRange",
                   R"({"login_success":{"user":[-9223372036854775809,"u",true]}})",
                   "not a 64-bit integer at byte"},
        RejectCase{"HugeExponent", R"({"login_success":{"user":[1e400,"u",true]}})",
                   "login_success.user.user_id"},
        RejectCase{"MalformedNumber", R"({"login_success":{"user":[01,"u",true]}})",
                   "invalid JSON"},
        RejectCase{"LoneHighSurrogate", error_packet_head + R"("\ud800"}})", "invalid JSON"},
        RejectCase{"LoneLowSurrogate", error_packet_head + R"("\udc00 x"}})", "invalid JSON"},
        RejectCase{"LoneSurrogateInSkippedMember",
                   R"({"error":{"code":"auth_fail","reason":"r","x":"\ud800"}})", "invalid JSON"},
        RejectCase{"InvalidUtf8", error_packet_head + "\"\xff\"}}", "invalid JSON"},
        RejectCase{"UnescapedControl", error_packet_head + "\"a\nb\"}}", "invalid JSON"},
        RejectCase{"February30", with_timestamp("2016-02-30T00:00:00"), "invalid timestamp"},
        RejectCase{"February29NonLeap", with_timestamp("2015-02-29T00:00:00"), "invalid timestamp"},
        RejectCase{"Hour24", with_timestamp("2016-07-08T24:00:00"), "invalid timestamp"},
        RejectCase{"Minute60", with_timestamp("2016-07-08T23:60:00"), "invalid timestamp"},
        RejectCase{"Month13", with_timestamp("2016-13-01T00:00:00"), "invalid timestamp"},
        RejectCase{"Day0", with_timestamp("2016-01-00T00:00:00"), "invalid timestamp"},
        RejectCase{"ZoneSuffix", with_timestamp("2016-07-08T09:10:11Z"), "invalid timestamp"},
        RejectCase{"SpaceSeparator", with_timestamp("2016-07-08 09:10:11"), "invalid timestamp"},
        RejectCase{"TenFractionDigits", with_timestamp("2016-07-08T09:10:11.1234567890"),
                   "invalid timestamp"},
        RejectCase{"EmptyFraction", with_timestamp("2016-07-08T09:10:11."), "invalid timestamp"},
        RejectCase{"TimestampAsNumber", message_head + R"("timestamp":20160708,"content":"c"}})",
                   "expected a timestamp string"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace protocol
