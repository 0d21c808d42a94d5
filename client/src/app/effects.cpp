#include "effects.hpp"

#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "http.hpp"
#include "login_request.hpp"
#include "overloaded.hpp"
#include "view.hpp"
#include "workers.hpp"

namespace client::app {

void exit_now(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

Effects::Effects(ui::View& view, runtime::Workers& workers, http::Downloader& downloader, Post post)
    : view_(view), workers_(workers), downloader_(downloader), post_(std::move(post)) {}

bool reads_view(const Action& action) {
  return std::visit(overloaded{
                        [](const action::FocusNext&) { return true; },
                        [](const action::FocusPrevious&) { return true; },
                        [](const action::Focus&) { return true; },
                        [](const action::Login&) { return false; },
                        [](const action::FetchImage&) { return false; },
                        [](const action::Exit&) { return false; },
                    },
                    action);
}

void Effects::perform(Action action) {
  std::visit(
      overloaded{
          [this](action::FocusNext) { view_.focus_next(); },
          [this](action::FocusPrevious) { view_.focus_previous(); },
          [this](action::Focus& a) { view_.focus(a.id); },
          [this](action::Login& a) {
            boost::asio::post(workers_.blocking, [post = post_, a = std::move(a)]() mutable {
              post(ui::msg::LoginResult{login(std::move(a.username), std::move(a.password))});
            });
          },
          [this](action::FetchImage& a) {
            downloader_.get(a.url,
                            [post = post_, url = a.url](std::optional<std::string> bytes) mutable {
                              post(ui::msg::ImageFetched{std::move(url), std::move(bytes)});
                            });
          },
          [](action::Exit& a) { exit_now(a.status); },
      },
      action);
}

}  // namespace client::app
