#include "net/resolve.hpp"

#include <memory>
#include <tuple>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/exact_texts.hpp"
#include "net/server_address.hpp"

namespace client::net {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using boost::system::error_code;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The system resolver blocks on a thread of its own and cannot be cancelled; waiting for its
// answer on a channel lets a cancelled task end at once while the lookup finishes by itself.
awaitable<ResolveResult> look_up(const HostLookup& lookup) {
  using Answer =
      asio::experimental::concurrent_channel<void(error_code, tcp::resolver::results_type)>;
  const auto executor = co_await asio::this_coro::executor;
  auto answer = std::make_shared<Answer>(executor, 1);
  auto resolver = std::make_shared<tcp::resolver>(executor);
  resolver->async_resolve(lookup.host, std::to_string(lookup.port), tcp::resolver::numeric_service,
                          [answer, resolver](error_code ec, tcp::resolver::results_type results) {
                            answer->try_send(ec, std::move(results));
                          });
  auto [ec, results] = co_await answer->async_receive(use_tuple);
  if (ec) co_return ec.message();
  Endpoints endpoints;
  for (const auto& entry : results)
    endpoints.push_back(entry.endpoint());
  co_return endpoints;
}

}  // namespace

// g++ 12 may destroy a temporary twice when it sits in a co_await expression, so every
// argument of an awaited call here is a named object.

awaitable<ResolveResult> resolve(const std::string& host) {
  auto address = parse_server_address(host);
  if (!address) co_return address.error();
  if (const auto* endpoint = std::get_if<tcp::endpoint>(&address.value()))
    co_return Endpoints{*endpoint};
  auto endpoints = co_await look_up(std::get<HostLookup>(address.value()));
  co_return endpoints;
}

awaitable<std::optional<std::string>> connect_any(tcp::socket& socket, const Endpoints& endpoints) {
  if (endpoints.empty()) co_return core::exact::no_address_text;
  error_code last;
  for (const auto& endpoint : endpoints) {
    error_code ignored;
    socket.close(ignored);
    std::tie(last) = co_await socket.async_connect(endpoint, use_tuple);
    if (!last) co_return std::nullopt;
  }
  co_return last.message();
}

}  // namespace client::net
