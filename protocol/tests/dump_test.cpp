/*
 * Captures everything print_protocol writes and compares it with one literal, so a changed
 * example, field order, indent or final newline fails here.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "protocol/dump.hpp"

namespace protocol {
namespace {

TEST(Dump, PrintProtocolIsByteExact) {
  // The output is a row of separate JSON values under two headings, not one JSON document, so it
  // is compared as text and not parsed. Some variants, such as server_data and create_channel, do
  // not appear in it, so adding them to the dump means extending this literal too.
  std::ostringstream out;
  print_protocol(out);
  EXPECT_EQ(out.str(),
            "// SERVER PACKET //\n"
            "{\n"
            "  \"new_message\": {\n"
            "    \"id\": 0,\n"
            "    \"user\": {\n"
            "      \"name\": \"string\"\n"
            "    },\n"
            "    \"channel_id\": 0,\n"
            "    \"timestamp\": \"2016-07-08T09:10:11\",\n"
            "    \"content\": \"string\"\n"
            "  }\n"
            "}\n"
            "{\n"
            "  \"login_success\": {\n"
            "    \"user\": {\n"
            "      \"user_id\": 0,\n"
            "      \"username\": \"string\",\n"
            "      \"admin\": false\n"
            "    }\n"
            "  }\n"
            "}\n"
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"auth_fail\",\n"
            "    \"reason\": \"string\"\n"
            "  }\n"
            "}\n"
            "// CLIENT PACKET //\n"
            "{\n"
            "  \"auth_token\": \"string\"\n"
            "}\n"
            "{\n"
            "  \"message\": {\n"
            "    \"channel_id\": 0,\n"
            "    \"content\": \"string\"\n"
            "  }\n"
            "}\n");
}

}  // namespace
}  // namespace protocol
