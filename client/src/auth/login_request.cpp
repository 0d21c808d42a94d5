/*
 * Trades a user name and password for a token with one HTTP POST, and turns whatever goes wrong
 * into a text to show. login builds and checks the address first, so a base that cannot be used
 * fails before anything is sent. It then tests the transfer, the status and the body in that order
 * and returns at the first failure. The helpers hand their errors back as Failure, whose text
 * login passes on as a LoginFailure.
 */
#include "auth/login_request.hpp"

#include <simdjson.h>

#include <cstdlib>

#include "core/exact_texts.hpp"
#include "http/post.hpp"
#include "http/reason_phrase.hpp"
#include "protocol/json.hpp"
#include "protocol/lumoauth.hpp"

namespace client::auth {
namespace {

// A type of its own, so that read_token's result can tell an error text from a token, which is a
// string as well.
struct Failure {
  std::string text;
};

// "<base>/login", or why the base cannot be used. The base itself is never repeated in a text:
// it may carry a user name and password of its own.
base::Result<http::WebUrl, Failure> login_url(std::string_view base_text) {
  const auto base = http::parse_web_url(base_text);
  if (!base) return Failure{"AUTH_URL is not an http or https address"};
  if (base->scheme == "http" && !http::is_loopback_host(base->host))
    return Failure{
        "AUTH_URL uses plain http for a host other than this computer: use https (plain http "
        "is accepted only for localhost, 127.0.0.0/8 and ::1)"};
  if (base->text.find_first_of("?#") != std::string::npos)
    return Failure{"AUTH_URL must not have a query or a fragment"};
  std::string text = base->text;
  while (text.ends_with('/'))
    text.pop_back();
  auto url = http::parse_web_url(text + "/login");
  if (!url) return Failure{"AUTH_URL is not an http or https address"};
  return std::move(*url);
}

// The body of a successful answer: exactly one JSON string, blanks around it allowed.
base::Result<std::string, Failure> read_token(const std::string& body) {
  simdjson::dom::parser parser;
  std::string_view token;
  const auto error = parser.parse(body).get_string().get(token);
  if (error == simdjson::INCORRECT_TYPE)
    return Failure{"The login service answered with something other than a JSON string"};
  if (error)
    return Failure{std::string("The login service's answer is no valid JSON: ") +
                   simdjson::error_message(error)};
  // The view points into the parser's memory, which goes when this function returns, so the token
  // is copied out.
  return std::string(token);
}

std::string status_failure(int status) {
  const auto phrase = http::reason_phrase(status);
  // For 404 with the phrase "Not Found" the prefix is followed by "404 Not Found)"; a status
  // without a phrase gets unknown_status_text in its place.
  return core::exact::login_failed_prefix + std::to_string(status) + " " +
         (phrase.empty() ? std::string(core::exact::unknown_status_text) : std::string(phrase)) +
         ")";
}

}  // namespace

AuthSettings AuthSettings::from(const core::Settings& settings) {
  return AuthSettings{.url = settings.auth_url.value_or(std::string(default_auth_url)),
                      .ca_file = settings.auth_ca_file.value_or(std::string())};
}

core::LoginOutcome login(std::string username, std::string password) {
  return login(std::move(username), std::move(password), AuthSettings{});
}

core::LoginOutcome login(std::string username, std::string password, const AuthSettings& settings) {
  auto url = login_url(settings.url);
  if (!url) return core::LoginFailure{url.error().text};
  const auto body = protocol::to_json(protocol::lumoauth::LoginDetails{
      .username = std::move(username), .hashword = std::move(password)});
  auto response = http::post_json(
      url.value(), body,
      {.ca_file = settings.ca_file, .limits = settings.limits, .cancelled = settings.cancelled});
  // Tested before the general case below, which would otherwise report an overlong answer as a
  // service that could not be reached.
  if (!response && response.error().body_too_large)
    return core::LoginFailure{"The login service's answer is too long: " +
                              response.error().message};
  if (!response)
    return core::LoginFailure{"The login service could not be reached: " +
                              response.error().message};
  // Settled before the body is looked at, so a JSON string sent with a 302 or a 500 is never taken
  // for a token.
  if (response.value().status < 200 || response.value().status > 299)
    return core::LoginFailure{status_failure(response.value().status)};
  auto token = read_token(response.value().body);
  if (!token) return core::LoginFailure{token.error().text};
  return core::LoginToken{std::move(token).value()};
}

}  // namespace client::auth
