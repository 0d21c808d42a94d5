#pragma once

#include <functional>
#include <memory>

#include "auth/login_request.hpp"
#include "core/message.hpp"
#include "core/task.hpp"

namespace client::http {
class Downloader;
}
namespace client::view {
class View;
}
namespace client::runtime {
struct Workers;
}

namespace client::app {

// Ends the process at once: standard output and error flushed first, worker threads not
// waited for (a login without a time-out, a download must not hold the exit up).
[[noreturn]] void exit_now(int status);

// Whether the action works on the view (the focus moves): the view must show the state the
// action came from before it runs.
bool reads_view(const core::Action& action);

// Carries out the actions of this client's tasks: the focus operations on the view, the login
// request on the blocking pool, the picture downloads on the downloader, the exit. Work that
// runs elsewhere reports its one result through `post`, from whatever thread it ends on.
//
// That work holds no pointer to its owner: it holds a shared link, which stop() (or the
// destructor) cuts under a lock, so a result that comes later is dropped and `post` is never
// called once stop() has returned. stop() also abandons logins under way, so that a pool that
// is joined afterwards does not wait for a service that never answers.
class Effects {
 public:
  using Post = std::function<void(core::Message)>;

  Effects(view::View& view, runtime::Workers& workers, http::Downloader& downloader,
          auth::AuthSettings auth, Post post);
  ~Effects();
  Effects(const Effects&) = delete;
  Effects& operator=(const Effects&) = delete;

  void perform(core::Action action);

  // Cuts the link to `post`; idempotent. Call it before what `post` reaches goes away.
  void stop();

 private:
  struct Link;
  view::View& view_;
  runtime::Workers& workers_;
  http::Downloader& downloader_;
  auth::AuthSettings auth_;
  std::shared_ptr<Link> link_;
};

}  // namespace client::app
