/*
 * Makes the two display texts of a message: its date with the hour, and its content without image
 * tags.
 */
#include "core/message_text.hpp"

#include <re2/re2.h>

#include <chrono>
#include <cstdio>

#include "core/images.hpp"
#include "core/text.hpp"

namespace client::core {

std::string time_text(const protocol::Timestamp& timestamp) {
  const std::chrono::year_month_day day{timestamp.date};
  // The cast drops the minutes without rounding, so 09:59 still shows as 09.
  const auto hour = std::chrono::duration_cast<std::chrono::hours>(timestamp.time_of_day).count();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d.%02u.%02u kl %02d", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                static_cast<int>(hour));
  return buffer;
}

std::string message_body(std::string_view content) {
  std::string body(content);
  // Tags go before the trimming, since white space beside a leading or trailing tag reaches the
  // end of the text only once the tag is gone.
  re2::RE2::GlobalReplace(&body, image_tag(), "");
  return std::string(trim_unicode_whitespace(body));
}

}  // namespace client::core
