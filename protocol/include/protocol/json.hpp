#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "protocol/packets.hpp"

namespace protocol {

enum class JsonStyle {
  Compact,  // no blanks or line breaks anywhere: the wire form
  Pretty,   // line breaks and two blanks of indentation per level
};

// The types that can be written and read: both packet kinds and every record.
template <class T>
concept JsonValue =
    std::same_as<T, ClientPacket> || std::same_as<T, ServerPacket> || std::same_as<T, User> ||
    std::same_as<T, Member> || std::same_as<T, Channel> || std::same_as<T, Error> ||
    std::same_as<T, lumoauth::LoginDetails> || std::same_as<T, lumoauth::UserDetails>;

// Appends the JSON text of `value` to `out`. Writing cannot fail.
template <JsonValue T>
void write_json(std::string& out, const T& value, JsonStyle style = JsonStyle::Compact);

template <JsonValue T>
std::string to_json(const T& value, JsonStyle style = JsonStyle::Compact) {
  std::string out;
  write_json(out, value, style);
  return out;
}

// Why a text could not be read, with where in the value it went wrong
// (for example "server_data.channels[2].id: expected an integer").
struct ReadError {
  std::string message;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

template <class T>
using ReadResult = base::Result<T, ReadError>;

// Reads complete JSON texts. Keeps its parse buffers between calls, so one reader per connection
// reads every line without allocating anew. Not for use by two threads at once.
class JsonReader {
 public:
  JsonReader();
  ~JsonReader();
  JsonReader(JsonReader&&) noexcept;
  JsonReader& operator=(JsonReader&&) noexcept;

  template <JsonValue T>
  ReadResult<T> read(std::string_view text);

 private:
  struct Parsers;
  std::unique_ptr<Parsers> parsers_;
};

}  // namespace protocol
