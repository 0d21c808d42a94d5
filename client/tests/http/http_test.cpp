/*
 * Tests which addresses count as web addresses, and downloads them from small HTTP servers run by
 * the tests themselves. parse_web_url accepts or refuses an address and brings it into the form
 * that is requested. Downloader::get takes an address and a callback, which later receives the
 * body, or null when there is none. route() decides what a server answers for each path, and
 * Outcome turns the callback into something a test can wait for within a bound. Held answers and
 * counted requests fix the order of events, and small limits bring the bounds within reach.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "http/downloader.hpp"
#include "http/post.hpp"
#include "http/reason_phrase.hpp"
#include "http/web_url.hpp"
#include "support/http_test_server.hpp"

namespace client::http {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpTestServer;

// ---- Addresses ----

struct UrlCase {
  const char* address;
  std::optional<std::string> text;  // nothing: not a web address
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a case by its address
// instead of its raw bytes.
void PrintTo(const UrlCase& c, std::ostream* out) {
  *out << '"' << c.address << '"';
}

class ParseWebUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseWebUrl, TakesAbsoluteHttpAddressesWithAHostOnly) {
  const auto url = parse_web_url(GetParam().address);
  // Both sides have to agree before either is read: past this point a parsed address implies an
  // expected text.
  ASSERT_EQ(url.has_value(), GetParam().text.has_value());
  if (url) {
    EXPECT_EQ(url->text, *GetParam().text);
    EXPECT_TRUE(url->scheme == "http" || url->scheme == "https");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseWebUrl,
    ::testing::Values(UrlCase{"http://h/x.png", "http://h/x.png"},
                      UrlCase{"HTTPS://Example.com", "https://Example.com/"},
                      UrlCase{"https://h/a b.png", "https://h/a%20b.png"},
                      UrlCase{" \thttp://h/x\n ", "http://h/x"},
                      UrlCase{"http://h/a\nb.png", "http://h/ab.png"},
                      UrlCase{"http://127.0.0.1:8080/p?q=1", "http://127.0.0.1:8080/p?q=1"},
                      UrlCase{"not a url", std::nullopt}, UrlCase{"", std::nullopt},
                      UrlCase{"file:///etc/passwd", std::nullopt},
                      UrlCase{"ftp://h/x", std::nullopt}, UrlCase{"http://", std::nullopt},
                      UrlCase{"//h/x.png", std::nullopt}, UrlCase{"h/x.png", std::nullopt},
                      UrlCase{"javascript:alert(1)", std::nullopt},
                      UrlCase{"data:image/png;base64,AAAA", std::nullopt},
                      UrlCase{"http://h:99999/", std::nullopt}));

struct HostCase {
  const char* address;
  bool loopback;
};

void PrintTo(const HostCase& c, std::ostream* out) {
  *out << '"' << c.address << '"';
}

class LoopbackHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(LoopbackHost, IsThisComputerOnly) {
  const auto url = parse_web_url(GetParam().address);
  ASSERT_TRUE(url);
  EXPECT_EQ(is_loopback_host(url->host), GetParam().loopback) << url->host;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LoopbackHost,
    ::testing::Values(HostCase{"http://localhost:8080/", true}, HostCase{"http://LocalHost/", true},
                      HostCase{"http://127.0.0.1/", true}, HostCase{"http://127.9.8.7:1/", true},
                      HostCase{"http://0x7f.1/", true}, HostCase{"http://[::1]:80/", true},
                      HostCase{"http://[0:0::1]/", true}, HostCase{"http://128.0.0.1/", false},
                      HostCase{"http://127.0.0.1.nip.io/", false},
                      HostCase{"http://localhost.example.com/", false},
                      HostCase{"http://[::2]/", false}, HostCase{"http://0.0.0.0/", false},
                      HostCase{"http://example.com/", false}));

// ---- Downloads ----

const std::string picture_bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Chooses the answer from the request alone and keeps no state, so several servers can share it. A
// path that is not listed gets a 500.
HttpReply route(const HttpRequest& request) {
  const auto& t = request.target;
  if (t == "/picture") return {.body = picture_bytes};
  if (t == "/missing")
    return {.status = 404, .reason = "Not Found", .body = "<html>not here</html>"};
  if (t == "/empty") return {.body = ""};
  if (t == "/to-picture")
    return {.status = 302, .reason = "Found", .headers = {{"Location", "/picture"}}};
  if (t == "/to-file")
    return {.status = 302, .reason = "Found", .headers = {{"Location", "file:///etc/passwd"}}};
  if (t == "/to-ftp")  // back to this server, whose silence an FTP client would wait out
    return {.status = 302,
            .reason = "Found",
            .headers = {{"Location", "ftp://" + request.header("host").value_or("") + "/x"}}};
  if (t == "/loop") return {.status = 302, .reason = "Found", .headers = {{"Location", "/loop"}}};
  if (t == "/truncated") return {.body = std::string(1000, 'x'), .truncated = true};
  if (t == "/hang") return {.never = true};
  if (t == "/endless-body") return {.body = std::string(1000, 'x'), .headers_only = true};
  // Matches by prefix, so a test can use many different addresses, such as /held-0 to /held-5,
  // whose answers all wait for release_held().
  if (t.starts_with("/held")) return {.body = "held", .until_released = true};
  // This path and /too-big lie on either side of the 1000 bytes that small_limits() allows: 1000
  // pass, 1001 fail.
  if (t == "/fits") return {.body = std::string(1000, 'f')};
  if (t == "/too-big") return {.body = std::string(1001, 'b')};
  // Cutting off the six characters of "/pair-" leaves "a" or "b" as the body, which tells the two
  // answers apart.
  if (t == "/pair-a" || t == "/pair-b")  // answered only once both have arrived
    return {.body = t.substr(6), .after_requests = 2};
  return {.status = 500, .reason = "Unexpected"};
}

using Body = std::optional<std::string>;

// One download's result, waited for within a bound.
class Outcome {
 public:
  // The returned function points to this object, so the Outcome must stay where it is until the
  // callback has run. It may run once only, since a promise takes a single value.
  Downloader::Done callback() {
    return [this](std::shared_ptr<const std::string> body) {
      // Has to come before set_value(), which wakes the waiting test. shared() takes no lock, so
      // it may be read only once wait() has returned a result.
      shared_ = body;
      promise_.set_value(body ? Body(*body) : std::nullopt);
    };
  }
  // The body as delivered, once arrived.
  const std::string* shared() const { return shared_.get(); }
  // The result has two layers: an empty outer optional means that nothing arrived in time, an
  // empty inner one that the download ended without a body. A successful wait uses up the future,
  // so neither wait() nor arrived() may be called after it.
  std::optional<Body> wait(std::chrono::milliseconds limit = 10s) {
    if (future_.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }
  // A wait of zero only looks at the state and does not block.
  bool arrived() { return future_.wait_for(0s) == std::future_status::ready; }

 private:
  std::promise<Body> promise_;
  // Must be declared after promise_: members are initialised in the order of their declaration,
  // and this one takes its future from the promise.
  std::future<Body> future_ = promise_.get_future();
  std::shared_ptr<const std::string> shared_;
};

// Downloads `address` and waits, within a bound, for its result.
Body fetch(Downloader& downloader, const std::string& address) {
  Outcome outcome;
  downloader.get(address, outcome.callback());
  auto body = outcome.wait();
  if (!body) {
    // Marks the test as failed, because the nullopt returned next looks the same as a failed
    // download, which several tests expect.
    ADD_FAILURE() << "no result for " << address;
    return std::nullopt;
  }
  return *body;
}

class Downloads : public ::testing::Test {
 protected:
  // The http:: prefix reaches the free function; a plain fetch would find this member.
  Body fetch(const std::string& address) { return http::fetch(downloader, address); }

  // Declared before the downloader and so destroyed after it, which means that the downloader ends
  // its transfers while the server still exists.
  HttpTestServer server{route};
  Downloader downloader;
};

TEST_F(Downloads, BodiesArriveWholeWhateverTheStatus) {
  EXPECT_EQ(fetch(server.url("/picture")), picture_bytes);
  // The body of a 404 is delivered like any other, so the receiver cannot tell from the result
  // that the picture was missing.
  EXPECT_EQ(fetch(server.url("/missing")), "<html>not here</html>");
  // An empty body is a result and not a failure: the callback gets an empty string, not null.
  EXPECT_EQ(fetch(server.url("/empty")), "");
  EXPECT_EQ(fetch(server.url("/to-picture")), picture_bytes);
}

TEST_F(Downloads, FailuresGiveNothing) {
  // The server at this port speaks plain HTTP, so the TLS handshake cannot succeed.
  const std::string https_to_plain_server =
      "https://127.0.0.1:" + std::to_string(server.port()) + "/picture";
  // The addresses fail at different stages: before connecting, while connecting, in the handshake,
  // on a redirect or in the middle of the body. All end as the same empty result. The redirects to
  // file and ftp show that the scheme is checked again after the first request.
  for (const auto& address : {
           std::string("not a url"),
           std::string("file:///etc/passwd"),
           server.url("/to-file"),
           server.url("/to-ftp"),
           server.url("/loop"),
           server.url("/truncated"),
           "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/picture",
           https_to_plain_server,
       }) {
    EXPECT_EQ(fetch(address), std::nullopt) << address;
  }
}

TEST_F(Downloads, RunSideBySide) {
  Outcome a, b;
  // Neither request is answered until both have arrived, so a downloader that took them one after
  // the other would never get the first body.
  downloader.get(server.url("/pair-a"), a.callback());
  downloader.get(server.url("/pair-b"), b.callback());
  EXPECT_EQ(a.wait(), Body("a"));
  EXPECT_EQ(b.wait(), Body("b"));
}

TEST_F(Downloads, OneThatNeverEndsHoldsUpNoOther) {
  Outcome hanging, other;
  downloader.get(server.url("/hang"), hanging.callback());
  // Makes sure that the hanging download is under way before the next one starts.
  ASSERT_TRUE(server.wait_for_requests(1));
  downloader.get(server.url("/picture"), other.callback());
  EXPECT_EQ(other.wait(), Body(picture_bytes));
  EXPECT_FALSE(hanging.arrived());
}

TEST_F(Downloads, ManyAtOnceAllArrive) {
  // Sized once and never grown, because the callbacks point to the elements and growing would move
  // them.
  std::vector<Outcome> outcomes(30);
  for (auto& outcome : outcomes)
    downloader.get(server.url("/picture"), outcome.callback());
  for (auto& outcome : outcomes)
    EXPECT_EQ(outcome.wait(), Body(picture_bytes));
}

TEST_F(Downloads, CallbackMayStartTheNextDownload) {
  Outcome second;
  // The callback calls get() on the downloader that is just delivering to it, so a result must not
  // be delivered under a lock that get() needs as well.
  downloader.get(server.url("/missing"),
                 [&](auto) { downloader.get(server.url("/picture"), second.callback()); });
  EXPECT_EQ(second.wait(), Body(picture_bytes));
}

// The lengths are given because a std::string built from the bare literal would itself end at the
// first NUL, and the test would pass addresses without one. The NUL stands inside the path, at the
// end, at the start and in the host.
TEST(ParseWebUrl, AnAddressHoldingANulIsNone) {
  // A C library reads up to the NUL only: "http://h/ok/cut" would be fetched for all of it.
  for (const auto& address :
       {std::string("http://h/ok/cut\0/../evil", 24), std::string("http://h/x.png\0", 15),
        std::string("\0http://h/x.png", 15), std::string("http://h\0.evil/", 16)}) {
    EXPECT_EQ(parse_web_url(address), std::nullopt) << address.size();
  }
}

// Limits small enough to reach in a test.
DownloadLimits small_limits() {
  DownloadLimits limits;
  // Three in all but two for one host, so a single host cannot take every slot.
  limits.in_flight = 3;
  limits.per_host = 2;
  // Short, so that /hang and /endless-body end quickly. Tests that hold answers back raise it, or
  // the held transfers would end as stalled.
  limits.transfer.stall = 100ms;
  limits.transfer.max_body = 1000;
  return limits;
}

// What a hostile or broken picture server can do to one download, within small limits.
struct HostileCase {
  const char* name;
  std::string target;    // after the server's address
  Body expected;         // nothing: the download failed, so nothing is cached
  std::size_t requests;  // that reached the server
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostilePictureServer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePictureServer, EndsTheDownloadWithinTheLimits) {
  const auto& c = GetParam();
  // Each case has a server of its own, so the count below covers this download alone.
  HttpTestServer server(route);
  Downloader downloader(small_limits());
  EXPECT_EQ(fetch(downloader, server.url("") + c.target), c.expected);
  // Failed downloads also count one request, which shows that they are not tried again. An address
  // refused before sending counts none.
  EXPECT_EQ(server.requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostilePictureServer,
    ::testing::Values(
        HostileCase{"BodyOfExactlyTheLimit", "/fits", std::string(1000, 'f'), 1},
        HostileCase{"BodyOverTheLimit", "/too-big", std::nullopt, 1},
        HostileCase{"NeverAnswers", "/hang", std::nullopt, 1},
        HostileCase{"StopsAfterTheHeaders", "/endless-body", std::nullopt, 1},
        // A C library would read up to the NUL only and fetch "/picture" for all of it.
        HostileCase{"NulInTheAddress", std::string("/picture\0/../evil", 17), std::nullopt, 0}));

TEST(BoundedDownloads, StalledServersGiveNothingAndFreeTheirSlots) {
  HttpTestServer server(route);
  auto limits = small_limits();
  // With a single slot the picture can start only after both stalled downloads have given theirs
  // up, so its arrival shows that the slot was freed twice.
  limits.in_flight = 1;
  Downloader downloader(limits);
  Outcome hanging, endless, picture;
  downloader.get(server.url("/hang"), hanging.callback());
  downloader.get(server.url("/endless-body"), endless.callback());
  downloader.get(server.url("/picture"), picture.callback());
  EXPECT_EQ(picture.wait(), Body(picture_bytes));
  // The outer optional is filled and the inner one empty. Comparing with a plain nullopt would
  // accept a wait that ran out of time.
  const std::optional<Body> failed{Body{}};  // arrived, with nothing
  EXPECT_EQ(hanging.wait(), failed);
  EXPECT_EQ(endless.wait(), failed);
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(BoundedDownloads, ManyRequestsWaitForASlotAndEachAddressGetsItsGet) {
  HttpTestServer first(route), second(route);
  auto limits = small_limits();
  limits.transfer.stall = 30s;  // the held answers must outlast it
  Downloader downloader(limits);
  // The second server by another name, so that it counts as another host.
  const auto second_url = [&](int i) {
    return "http://localhost:" + std::to_string(second.port()) + "/held-" + std::to_string(i);
  };
  std::vector<Outcome> outcomes(8);
  for (std::size_t i = 0; i < 6; ++i)
    downloader.get(first.url("/held-" + std::to_string(i)), outcomes[i].callback());
  for (std::size_t i = 6; i < 8; ++i)
    downloader.get(second_url(static_cast<int>(i)), outcomes[i].callback());

  // Two for the first host (its own bound), one for the second (the bound in all).
  ASSERT_TRUE(first.wait_for_requests(2));
  ASSERT_TRUE(second.wait_for_requests(1));
  // Counted while the answers are held, so the numbers show the bounds at work: of eight requests
  // three are under way, two plus one, and five wait.
  EXPECT_EQ(first.requests().size(), 2u);
  EXPECT_EQ(second.requests().size(), 1u);

  // The release also covers held paths requested later. The queued requests depend on that, as
  // they go out only after the first ones finish.
  first.release_held();
  second.release_held();
  for (auto& outcome : outcomes)
    EXPECT_EQ(outcome.wait(), Body("held"));
  // Each host's requests went out in the order they came.
  std::vector<std::string> targets;
  for (const auto& request : first.requests())
    targets.push_back(request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/held-0", "/held-1", "/held-2", "/held-3",
                                               "/held-4", "/held-5"}));
  EXPECT_EQ(second.requests().size(), 2u);
}

// A message naming one address many times, or many messages naming it while it downloads: one
// GET goes out, and every request gets its one body.
struct RepeatCase {
  const char* name;
  std::size_t repeats;
  // Chooses /too-big, whose 1001 bytes exceed the limit, so that a failure is what gets shared.
  bool fails;
};

void PrintTo(const RepeatCase& c, std::ostream* out) {
  *out << c.name;
}

class RepeatedAddress : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedAddress, SendsOneGetWhileOneIsWaitingOrUnderWay) {
  const auto& c = GetParam();
  HttpTestServer server(route);
  auto limits = small_limits();
  limits.in_flight = 1;
  // The blocker stays unanswered while up to 10'000 requests are queued, and with the short limit
  // it could end as stalled before they are all in.
  limits.transfer.stall = 30s;
  Downloader downloader(limits);
  Outcome blocker;  // holds the one slot, so the others wait in the queue first
  downloader.get(server.url("/held-blocker"), blocker.callback());
  // Until the blocker has reached the server it might not hold the slot, and the requests below
  // might not have to queue.
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto address = server.url(c.fails ? "/too-big" : "/held-x");
  std::vector<Outcome> outcomes(c.repeats);
  for (auto& outcome : outcomes)
    downloader.get(address, outcome.callback());
  server.release_held();
  const Body expected = c.fails ? Body() : Body("held");
  for (auto& outcome : outcomes)
    EXPECT_EQ(outcome.wait(), std::optional<Body>(expected));  // arrived, with this body
  EXPECT_EQ(blocker.wait(), Body("held"));
  EXPECT_EQ(server.requests().size(), 2u);  // the blocker and one for all the others
  if (!c.fails) {
    // Compares pointers, not contents. Every Outcome has been waited for above, so shared() is set
    // in each.
    for (auto& outcome : outcomes)
      EXPECT_EQ(outcome.shared(), outcomes.front().shared());  // one body, shared
  }
  // Once the result is in, the address is not in flight any more: a new request fetches again.
  EXPECT_EQ(fetch(downloader, address), expected);
  // The blocker, the shared GET and this one make three: the downloader does not keep a finished
  // body for later requests.
  EXPECT_EQ(server.requests().size(), 3u);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Requests, RepeatedAddress,
                         ::testing::Values(RepeatCase{"Twice", 2, false},
                                           RepeatCase{"TenThousandTimes", 10'000, false},
                                           RepeatCase{"AFailureReachesEveryRequest", 50, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedDownloads, RequestsBeyondTheBoundGetNothingAtOnce) {
  HttpTestServer server(route);
  auto limits = small_limits();
  limits.in_flight = 1;
  // The bound counts requests, not GETs: two for /held-0 and one for /held-1 fill it, although
  // they need only two GETs.
  limits.max_requests = 3;
  limits.transfer.stall = 30s;
  Downloader downloader(limits);
  std::vector<Outcome> outcomes(5);
  downloader.get(server.url("/held-0"), outcomes[0].callback());
  ASSERT_TRUE(server.wait_for_requests(1));
  downloader.get(server.url("/held-0"), outcomes[1].callback());  // joins the first
  downloader.get(server.url("/held-1"), outcomes[2].callback());  // waits: the third held
  downloader.get(server.url("/held-2"), outcomes[3].callback());  // beyond the bound
  downloader.get(server.url("/held-0"), outcomes[4].callback());  // beyond, even to join
  // A refused request looks just like a failed download: the callback runs, with null.
  const std::optional<Body> nothing{Body{}};
  EXPECT_EQ(outcomes[3].wait(), nothing);  // before anything is released
  EXPECT_EQ(outcomes[4].wait(), nothing);
  server.release_held();
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(outcomes[i].wait(), Body("held")) << i;
  // One GET for /held-0, shared by two requests, and one for /held-1; the refused requests never
  // reached the server.
  EXPECT_EQ(server.requests().size(), 2u);
  // The bound counts what is held now: with everything done, requests are taken again.
  EXPECT_EQ(fetch(downloader, server.url("/held-2")), Body("held"));
}

TEST(Downloader, RefusesACertificateItCannotVerify) {
  const testing::TestCertificate certificate("IP:127.0.0.1,DNS:localhost");
  HttpTestServer server(route, &certificate);
  Downloader downloader;
  EXPECT_EQ(fetch(downloader, server.url("/picture")), std::nullopt);
}

TEST(Downloader, EndsPromptlyAbandoningTransfersUnderWay) {
  HttpTestServer server(route);
  // Held by pointer so that the test can choose the moment of destruction and time it.
  auto downloader = std::make_unique<Downloader>();
  Outcome hanging, endless;
  downloader->get(server.url("/hang"), hanging.callback());
  downloader->get(server.url("/endless-body"), endless.callback());
  ASSERT_TRUE(server.wait_for_requests(2));

  // Runs the destructor on another thread, so that one that blocks can be noticed after ten
  // seconds instead of hanging the test.
  auto ended = std::async(std::launch::async, [&] { downloader.reset(); });
  const bool prompt = ended.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(prompt) << "the destructor waited for its transfers";
  if (!prompt) server.stop();  // ends the transfers, and so the wait
  ended.get();
  // Destroying the downloader drops the callbacks of unfinished transfers without calling them, so
  // not every get() leads to a result.
  EXPECT_FALSE(hanging.arrived());
  EXPECT_FALSE(endless.arrived());
}

}  // namespace
}  // namespace client::http
