#pragma once

#include <string>
#include <variant>
#include <vector>

namespace client::core {

// What update asks the runtime to do after it returns. Plain data: tests look at it, the runtime
// carries it out.
namespace action {
// Widget operations over the text inputs, in widget-tree order, without wrap-around.
struct FocusNext {
  friend bool operator==(const FocusNext&, const FocusNext&) = default;
};
struct FocusPrevious {
  friend bool operator==(const FocusPrevious&, const FocusPrevious&) = default;
};
struct Focus {  // the text input with this id (core/widget_ids.hpp), when it is shown
  std::string id;
  bool select_all = false;  // and its whole text selected, so that typing replaces it
  friend bool operator==(const Focus&, const Focus&) = default;
};
// Asynchronous work; each yields exactly one Message.
struct Login {  // yields Message LoginResult
  std::string username;
  std::string password;
  friend bool operator==(const Login&, const Login&) = default;
};
struct FetchImage {  // yields Message ImageFetched
  std::string url;
  friend bool operator==(const FetchImage&, const FetchImage&) = default;
};
// Flush standard output and error and end the process at once with this status.
struct Exit {
  int status = 0;
  friend bool operator==(const Exit&, const Exit&) = default;
};
}  // namespace action

using Action = std::variant<action::FocusNext, action::FocusPrevious, action::Focus, action::Login,
                            action::FetchImage, action::Exit>;

// A possibly empty list of actions; the asynchronous ones run side by side.
struct Task {
  std::vector<Action> actions;

  static Task none() { return {}; }
  static Task of(Action action) { return Task{{std::move(action)}}; }
  bool empty() const { return actions.empty(); }

  friend bool operator==(const Task&, const Task&) = default;
};

}  // namespace client::core
