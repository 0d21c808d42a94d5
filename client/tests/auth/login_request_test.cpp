/*
 * Runs login() against an HTTP server inside the test process and compares the outcome, a token or
 * a failure text, with what the served answer calls for. Login calls go through bounded(), so a
 * login that hangs becomes a test failure instead of a stuck run. Two parameterized suites feed in
 * canned replies: one covers how an answer is read, the other redirects, silence and oversized
 * bodies under short limits. The single tests after them cover the request as sent, which base
 * addresses are accepted, transport errors and certificate checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <variant>

#include "auth/login_request.hpp"
#include "support/http_test_server.hpp"

namespace client::auth {
namespace {

using namespace std::chrono_literals;
using core::LoginFailure;
using core::LoginOutcome;
using core::LoginToken;
using testing::HttpReply;
using testing::HttpTestServer;

constexpr const char* password = "pw-7f3a secret";

// Runs a login within a bound; a login still waiting then is ended by closing the server.
core::LoginOutcome bounded(HttpTestServer& server, std::function<core::LoginOutcome()> call) {
  // The explicit async policy matters: a deferred task would never report ready and would count as
  // a hang. The call may capture locals by reference, because get() below does not return before
  // the call has ended.
  auto future = std::async(std::launch::async, std::move(call));
  if (future.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the login did not end";
    // Has to come before get(), which would otherwise block for as long as the login does.
    server.stop();
  }
  return future.get();
}

core::LoginOutcome login_at(HttpTestServer& server, std::string base, std::string user = "ann",
                            std::string pass = password) {
  return bounded(server, [&] { return login(user, pass, AuthSettings{.url = base}); });
}

// Gives an empty text for a token, so requiring a non-empty or a particular text also requires
// that the login failed.
std::string failure_text(const core::LoginOutcome& outcome) {
  const auto* failure = std::get_if<core::LoginFailure>(&outcome);
  return failure ? failure->message : "";
}

struct AnswerCase {
  const char* name;
  HttpReply reply;
  core::LoginOutcome expected;  // a core::LoginFailure with an empty text: any failure
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of dumping the struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.name;
}

class LoginAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(LoginAnswer, GivesTheTokenOrTheFailure) {
  const auto& c = GetParam();
  HttpTestServer server([&](const auto&) { return c.reply; });
  const auto outcome = login_at(server, server.url(""));
  // The wildcard case: the wording is left open, but some text is required, so a token fails here
  // too.
  if (const auto* expected = std::get_if<core::LoginFailure>(&c.expected);
      expected && expected->message.empty()) {
    EXPECT_NE(failure_text(outcome), "");
  } else {
    EXPECT_EQ(outcome, c.expected);
  }
  // Checked for every case: an error text shown to the user must not repeat the password.
  EXPECT_EQ(failure_text(outcome).find(password), std::string::npos);
}

// The default reason is deliberately not a standard phrase. Expected texts carry the standard one,
// as with 401 sent as "Go away" but reported as "401 Unauthorized", which shows that the server's
// own wording is not passed on.
HttpReply answer(int status, std::string body, std::string reason = "Whatever") {
  return HttpReply{.status = status, .reason = std::move(reason), .body = std::move(body)};
}

const core::LoginFailure any_failure{""};

INSTANTIATE_TEST_SUITE_P(
    Answers, LoginAnswer,
    ::testing::Values(
        AnswerCase{"Token", answer(200, "\"tok\""), core::LoginToken{"tok"}},
        AnswerCase{"TokenWithBlanksAround", answer(200, " \r\n\t\"tok\" \n"),
                   core::LoginToken{"tok"}},
        AnswerCase{"EscapesDecoded", answer(201, R"("t\u00e9\"x")"),
                   core::LoginToken{"t\xc3\xa9\"x"}},
        AnswerCase{"Any2xx", answer(299, "\"tok\""), core::LoginToken{"tok"}},
        AnswerCase{"Object", answer(200, R"({"token":"tok"})"), any_failure},
        AnswerCase{"EmptyBody", answer(200, ""), any_failure},
        AnswerCase{"TwoValues", answer(200, "\"a\" \"b\""), any_failure},
        AnswerCase{"BareWord", answer(200, "tok"), any_failure},
        AnswerCase{"Unterminated", answer(200, "\"tok"), any_failure},
        AnswerCase{"Unauthorized", answer(401, "\"tok\"", "Go away"),
                   core::LoginFailure{"Inloggningen misslyckades (401 Unauthorized)"}},
        AnswerCase{"NotFound", answer(404, ""),
                   core::LoginFailure{"Inloggningen misslyckades (404 Not Found)"}},
        AnswerCase{"ServerError", answer(500, "oops"),
                   core::LoginFailure{"Inloggningen misslyckades (500 Internal Server Error)"}},
        AnswerCase{"RedirectGoingNowhere", answer(302, ""),
                   core::LoginFailure{"Inloggningen misslyckades (302 Found)"}},
        AnswerCase{"StatusWithoutPhrase", answer(599, "", ""),
                   core::LoginFailure{"Inloggningen misslyckades (599 <unknown status code>)"}},
        AnswerCase{"BodyOfAFailureIsNotWaitedFor",
                   HttpReply{.status = 401,
                             .reason = "Unauthorized",
                             .body = "never sent",
                             .headers_only = true},
                   core::LoginFailure{"Inloggningen misslyckades (401 Unauthorized)"}}));

// A hostile or broken service: the password never follows a redirect, and every answer ends
// within the limits (set short here), giving the form back.
struct HostileCase {
  const char* name;
  HttpReply reply;  // "{elsewhere}" in a Location header stands for another path of the server
  // Only the beginning is compared, so details that follow it may vary.
  std::string failure_start;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileService : public ::testing::TestWithParam<HostileCase> {};

constexpr std::size_t small_body_limit = 1000;

TEST_P(HostileService, FailsWithoutASecondRequest) {
  const auto& c = GetParam();
  HttpTestServer server([&](const testing::HttpRequest& request) {
    // A valid token waits on every other path, so a login that followed the redirect would succeed
    // and fail the checks below.
    if (request.target != "/login") return answer(200, "\"stolen\"");
    return c.reply;
  });
  AuthSettings settings{.url = server.url("")};
  // The expected texts quote this value as "100 ms", so change both together. It also has to stay
  // well below the ten seconds bounded() allows.
  settings.limits.stall = 100ms;
  settings.limits.max_body = small_body_limit;
  const auto outcome = bounded(server, [&] { return login("ann", password, settings); });
  EXPECT_TRUE(failure_text(outcome).starts_with(c.failure_start)) << failure_text(outcome);
  EXPECT_EQ(failure_text(outcome).find(password), std::string::npos);
  // One request means neither a followed redirect nor a retry.
  EXPECT_EQ(server.requests().size(), 1u);
}

// The relative Location leads back to the same server, so a followed redirect would show up in its
// request count.
HttpReply redirect(int status, std::string reason) {
  return HttpReply{.status = status,
                   .reason = std::move(reason),
                   .headers = {{"Location", "/elsewhere"}},
                   .body = "moved"};
}

// A JSON string of exactly `size` bytes.
std::string token_of_size(std::size_t size) {
  // The two quotes count towards the size: 1000 gives 998 letters. A size below 2 would wrap
  // around, as the type is unsigned.
  return "\"" + std::string(size - 2, 't') + "\"";
}

// 307 and 308 matter most among the redirects, since a client that follows them repeats the POST
// with its body, here the password. The oversized body is 1001 bytes, one past the limit.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostileService,
    ::testing::Values(
        HostileCase{"MovedPermanently", redirect(301, "Moved Permanently"),
                    "Inloggningen misslyckades (301 Moved Permanently)"},
        HostileCase{"Found", redirect(302, "Found"), "Inloggningen misslyckades (302 Found)"},
        HostileCase{"SeeOther", redirect(303, "See Other"),
                    "Inloggningen misslyckades (303 See Other)"},
        HostileCase{"TemporaryRedirect", redirect(307, "Temporary Redirect"),
                    "Inloggningen misslyckades (307 Temporary Redirect)"},
        HostileCase{"PermanentRedirect", redirect(308, "Permanent Redirect"),
                    "Inloggningen misslyckades (308 Permanent Redirect)"},
        HostileCase{"NeverAnswers", HttpReply{.never = true},
                    "The login service could not be reached: nothing arrived for 100 ms"},
        HostileCase{"StopsAfterTheHeaders",
                    HttpReply{.body = token_of_size(100), .headers_only = true},
                    "The login service could not be reached: nothing arrived for 100 ms"},
        HostileCase{"BodyOverTheLimit", answer(200, token_of_size(small_body_limit + 1)),
                    "The login service's answer is too long: "}));

// The other side of the boundary: 1000 bytes pass where 1001 fail, so the limit is inclusive and
// counts the quotes, leaving a token of 998 letters.
TEST(Login, ABodyOfExactlyTheLimitIsTaken) {
  HttpTestServer server([](const auto&) { return answer(200, token_of_size(small_body_limit)); });
  AuthSettings settings{.url = server.url("")};
  settings.limits.max_body = small_body_limit;
  const auto outcome = bounded(server, [&] { return login("ann", password, settings); });
  EXPECT_EQ(outcome, core::LoginOutcome(core::LoginToken{std::string(small_body_limit - 2, 't')}));
}

TEST(Login, PostsTheDetailsAsCompactJsonToLogin) {
  HttpTestServer server([](const auto&) { return answer(200, "\"tok\""); });
  ASSERT_EQ(login_at(server, server.url("")), core::LoginOutcome(core::LoginToken{"tok"}));
  // The base's trailing slash must not be doubled: "/api/" becomes "/api/login". An empty password
  // is still sent, not refused beforehand.
  ASSERT_EQ(login_at(server, server.url("/api/"), "bob", ""),
            core::LoginOutcome(core::LoginToken{"tok"}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/login");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[0].header("authorization"), std::nullopt);
  // Compared as exact text, so the key order and the absence of blanks are part of the check.
  EXPECT_EQ(requests[0].body, R"({"username":"ann","hashword":"pw-7f3a secret"})");
  EXPECT_EQ(requests[1].target, "/api/login");
  EXPECT_EQ(requests[1].body, R"({"username":"bob","hashword":""})");
}

TEST(Login, LoopbackByNameMayUsePlainHttp) {
  HttpTestServer server([](const auto&) { return answer(200, "\"tok\""); });
  const auto base = "http://localhost:" + std::to_string(server.port());
  EXPECT_EQ(login_at(server, base), core::LoginOutcome(core::LoginToken{"tok"}));
}

TEST(Login, UnusableBaseAddressesFailBeforeAnyRequest) {
  HttpTestServer server([](const auto&) { return answer(200, "\"tok\""); });
  // One reason each: no URL at all, a foreign scheme, plain http to a remote name, plain http to a
  // private but not loopback address, then a query and a fragment on otherwise acceptable https
  // addresses.
  for (const std::string base :
       {"not a url", "ftp://127.0.0.1/", "http://example.com", "http://10.0.0.1:8080",
        "https://127.0.0.1/?x=1", "https://127.0.0.1/#x"}) {
    const auto text = failure_text(login_at(server, base));
    EXPECT_TRUE(text.starts_with("AUTH_URL")) << base << ": " << text;
  }
  EXPECT_TRUE(failure_text(login_at(server, "http://example.com")).find("https") !=
              std::string::npos);
  EXPECT_TRUE(server.requests().empty());
}

TEST(Login, TransportFailuresAreDescribed) {
  HttpTestServer server([](const auto&) { return answer(200, "\"tok\""); });
  const auto refused = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  // The server speaks plain HTTP on this port, so the TLS handshake cannot complete.
  const auto tls_to_plain_server = "https://127.0.0.1:" + std::to_string(server.port());
  for (const auto& base : {refused, tls_to_plain_server}) {
    const auto text = failure_text(login_at(server, base));
    EXPECT_TRUE(text.starts_with("The login service could not be reached: ")) << text;
    // Something must follow the fixed prefix, namely the description of the error.
    EXPECT_GT(text.size(), std::string("The login service could not be reached: ").size());
    EXPECT_EQ(text.find(password), std::string::npos);
  }
}

// A private service over https, trusted through AUTH_CA_FILE: the peer and its name are checked.
TEST(Login, HttpsTrustsThePrivateAuthorityAndChecksTheName) {
  // Declared before the server that is given its address, and therefore destroyed after it.
  const testing::TestCertificate for_address("IP:127.0.0.1");
  HttpTestServer by_address([](const auto&) { return answer(200, "\"tok\""); }, &for_address);
  const auto address = by_address.url("");
  const auto login_with = [&](HttpTestServer& server, const std::string& base,
                              const std::string& ca_file) {
    return bounded(server, [&] {
      return login("ann", password, AuthSettings{.url = base, .ca_file = ca_file});
    });
  };
  EXPECT_EQ(login_with(by_address, address, for_address.certificate_file()),
            core::LoginOutcome(core::LoginToken{"tok"}));
  const auto untrusted = failure_text(login_with(by_address, address, ""));
  EXPECT_TRUE(untrusted.starts_with("The login service could not be reached: ")) << untrusted;

  const testing::TestCertificate for_name("DNS:localhost");
  HttpTestServer by_name([](const auto&) { return answer(200, "\"tok\""); }, &for_name);
  const auto port = std::to_string(by_name.port());
  EXPECT_EQ(login_with(by_name, "https://localhost:" + port, for_name.certificate_file()),
            core::LoginOutcome(core::LoginToken{"tok"}));
  // The same authority file worked for localhost just above, so only the name differs: the
  // certificate names localhost, not 127.0.0.1.
  const auto wrong_name =
      failure_text(login_with(by_name, "https://127.0.0.1:" + port, for_name.certificate_file()));
  EXPECT_TRUE(wrong_name.starts_with("The login service could not be reached: ")) << wrong_name;
  // Each server saw only its successful login. The rejected ones ended before a request, and with
  // it the password, was sent.
  EXPECT_EQ(by_address.requests().size(), 1u);
  EXPECT_EQ(by_name.requests().size(), 1u);
}

}  // namespace
}  // namespace client::auth
