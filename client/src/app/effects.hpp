#pragma once

#include <functional>

#include "message.hpp"
#include "task.hpp"

namespace client::http {
class Downloader;
}
namespace client::ui {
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
bool reads_view(const Action& action);

// Carries out the actions of this client's tasks: the focus operations on the view, the login
// request on the blocking pool, the picture downloads on the downloader, the exit. Work that
// runs elsewhere reports its one result through `post`, from whatever thread it ends on.
class Effects {
 public:
  using Post = std::function<void(ui::Message)>;

  Effects(ui::View& view, runtime::Workers& workers, http::Downloader& downloader, Post post);

  void perform(Action action);

 private:
  ui::View& view_;
  runtime::Workers& workers_;
  http::Downloader& downloader_;
  Post post_;
};

}  // namespace client::app
