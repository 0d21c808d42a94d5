#pragma once

#include <boost/asio/thread_pool.hpp>

namespace client::runtime {

// The asynchronous runtime: a worker thread for the connection task and its pump, and a
// separate pool for blocking calls (the login request), so a slow login never holds up the
// connection. One thread is enough for non-blocking work, and it spares the wake-ups of handing
// the task and the pump back and forth between two.
struct Workers {
  boost::asio::thread_pool io{1};
  boost::asio::thread_pool blocking{2};
};

}  // namespace client::runtime
