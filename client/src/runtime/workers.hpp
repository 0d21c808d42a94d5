#pragma once

#include <boost/asio/thread_pool.hpp>

namespace client::runtime {

// The asynchronous runtime: worker threads for the connection task and other asynchronous
// work, and a separate pool for blocking calls (the login request), so a slow login never
// holds up the connection.
struct Workers {
  boost::asio::thread_pool io{2};
  boost::asio::thread_pool blocking{2};
};

}  // namespace client::runtime
