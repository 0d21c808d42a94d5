#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/result.hpp"

namespace client::net {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
using ResolveResult = base::Result<Endpoints, std::string>;

// The addresses `host` stands for (see parse_server_address), or why there are none.
// A name is looked up by the system resolver; a cancelled task ends at once while the lookup
// finishes by itself.
boost::asio::awaitable<ResolveResult> resolve(const std::string& host);

// Tries the addresses in order. Nothing when one accepted, else the last error's text.
boost::asio::awaitable<std::optional<std::string>> connect_any(boost::asio::ip::tcp::socket& socket,
                                                               const Endpoints& endpoints);

}  // namespace client::net
