#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <future>

#include "app/shell.hpp"
#include "core/environment.hpp"
#include "core/settings.hpp"
#include "support/app_probes.hpp"
#include "support/environment.hpp"
#include "support/http_test_server.hpp"
#include "support/loopback_server_thread.hpp"
#include "support/recording_console.hpp"
#include "view/view.hpp"

namespace client::app {
namespace {

// The shared loopback server, accepting every connection and reading what each sends; it never
// closes a connection itself. Gives each connection's first line and whether the client has
// hung up.
class RecordingServer {
 public:
  RecordingServer() {
    server_.call([](testing::LoopbackServer& server) {
      server.accept_every();
      server.start_reading();
    });
  }

  std::string address() const { return server_.address(); }

  struct Connection {
    std::string first_line;
    bool hung_up = false;
  };
  std::vector<Connection> connections() {
    return server_.call([](testing::LoopbackServer& server) {
      std::vector<Connection> connections;
      for (std::size_t i = 0; i < server.connections(); ++i) {
        const auto& received = server.received(i);
        const auto end = received.find('\n');
        connections.push_back(
            {.first_line = end == std::string::npos ? std::string() : received.substr(0, end + 1),
             .hung_up = server.client_closed(i)});
      }
      return connections;
    });
  }

 private:
  testing::LoopbackServerThread server_;
};

class ShellTest : public ::testing::Test {
 protected:
  void start(std::optional<std::string> token) {
    auto [state, startup] = core::State::create(std::move(token));
    state.console = &console_;
    shell_ =
        std::make_unique<Shell>(std::move(state), core::read_settings(core::environment_value));
    shell_->start(std::move(startup));
    QApplication::setActiveWindow(&ShellProbe::window(*shell_));
  }

  QLineEdit* input(const char* name) {
    return ShellProbe::window(*shell_).findChild<QLineEdit*>(QString::fromLatin1(name));
  }
  QWidget* focused() { return QApplication::focusWidget(); }

  // Through the window, as the platform delivers keys: Qt routes them to the focus widget.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(ShellProbe::window(*shell_).windowHandle(), key, modifiers);
  }
  void press_tab(bool shift = false) {
    press(shift ? Qt::Key_Backtab : Qt::Key_Tab, shift ? Qt::ShiftModifier : Qt::NoModifier);
  }

  testing::RecordingConsole console_;  // outlives the shell and its connection tasks
  std::unique_ptr<Shell> shell_;
};

TEST_F(ShellTest, StartsWithTheUserNameFocusedAndTabWalksTheForm) {
  start(std::nullopt);
  EXPECT_EQ(ShellProbe::window(*shell_).windowTitle(), "Client - Loom");
  EXPECT_EQ(ShellProbe::window(*shell_).size(), QSize(1024, 768));
  EXPECT_EQ(focused(), input("login_username_field"));
  press_tab();
  EXPECT_EQ(focused(), input("login_password_field"));
  press_tab();  // past the last input: nothing focused, no wrap-around
  EXPECT_FALSE(qobject_cast<QLineEdit*>(focused()));
  press_tab(true);  // Shift+Tab from nothing: the last input
  EXPECT_EQ(focused(), input("login_password_field"));
}

TEST_F(ShellTest, AltJSwitchesTheChannelWithoutTypingIntoTheFocusedInput) {
  start(std::nullopt);
  namespace server = protocol::server;
  shell_->dispatch(core::msg::ConnMessage{core::conn_event::Packet{
      server::ServerData{.name = "s", .channels = {{1, "one"}, {2, "two"}}, .members = {}}}});
  shell_->dispatch(core::msg::ConnMessage{core::conn_event::Packet{server::LoginSuccess{}}});
  ASSERT_EQ(focused(), input("chat_field"));  // the chat comes with its input focused
  press(Qt::Key_J, Qt::AltModifier);
  EXPECT_EQ(shell_->state().current_channel, 2);
  EXPECT_EQ(input("chat_field")->text(), "");
  EXPECT_EQ(shell_->state().current_message, "");
  // Not connected: each history request was reported instead of sent.
  EXPECT_EQ(console_.err_text().find("ERROR [fetch_messages()]"), 0u);
}

// Input delivered as the platform delivers it, at once and with no turn of the event loop after
// it (QTest turns the loop after each event, which would let a due render run in between).
void type_key(QWindow* window, Qt::Key key, const QString& text = {}) {
  qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier, text);
  qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// Keys that follow a message in the same turn of the event loop, before its render: what they
// do must follow from the model that message made, not from the widgets as they still stand.
// "ab", Enter and "x", typed at once: the chat sends "ab" and keeps "x"; the login form goes to
// the waiting notice, and the "x" changes no password.
TEST_F(ShellTest, KeysRightAfterEnterActOnTheModelItMade) {
  testing::HttpTestServer service(
      [](const testing::HttpRequest&) { return testing::HttpReply{.status = 401}; });
  testing::ScopedEnv auth_url("AUTH_URL", service.url(""));
  struct Case {
    const char* field;
    std::function<std::string(const core::State&)> model_text;
    const char* field_text;  // afterwards
    const char* model;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"chat_field", [](const core::State& s) { return s.current_message; }, "x", "x", {"ab"}},
      {"login_password_field",
       [](const core::State& s) { return s.auth.password; },
       "ab",
       "ab",
       {}},
  };
  for (const auto& c : cases) {
    start(std::nullopt);
    auto [sender, receiver] = core::make_packet_queue();
    const bool chat = std::string_view(c.field) == "chat_field";
    if (chat) {
      namespace server = protocol::server;
      shell_->dispatch(core::msg::ConnMessage{core::conn_event::SenderReady{sender}});
      shell_->dispatch(core::msg::ConnMessage{core::conn_event::Packet{
          server::ServerData{.name = "s", .channels = {{1, "one"}}, .members = {}}}});
      shell_->dispatch(core::msg::ConnMessage{core::conn_event::Packet{server::LoginSuccess{}}});
    } else {
      shell_->dispatch(core::msg::AuthMessage{core::login_message::UsernameChanged{"ann"}});
      shell_->dispatch(core::msg::FocusNext{});
    }
    // Either message renders first: the field is shown and focused.
    ASSERT_EQ(focused(), input(c.field)) << c.field;
    QWindow* window = ShellProbe::window(*shell_).windowHandle();
    type_key(window, Qt::Key_A, "a");
    type_key(window, Qt::Key_B, "b");
    type_key(window, Qt::Key_Return, "\r");
    type_key(window, Qt::Key_X, "x");
    EXPECT_EQ(input(c.field)->text().toStdString(), c.field_text) << c.field;
    EXPECT_EQ(c.model_text(shell_->state()), c.model) << c.field;
    std::vector<std::string> sent;
    while (auto packet = receiver.try_receive()) {
      if (auto* m = std::get_if<protocol::client::Message>(&*packet)) sent.push_back(m->content);
    }
    EXPECT_EQ(sent, c.sent) << c.field;
    shell_.reset();
  }
}

// Where the keyboard focus is after each step a user takes between screens, the steps taken as
// the user takes them (keys and clicks): what the user types next must reach that input.
TEST_F(ShellTest, FocusFollowsTheUser) {
  RecordingServer chat_server;
  testing::ScopedEnv host("HOST", chat_server.address());
  testing::HttpTestServer service([](const testing::HttpRequest& request) {
    if (request.body.find("wrong") != std::string::npos) return testing::HttpReply{.status = 401};
    return testing::HttpReply{.body = "\"token\""};
  });
  testing::ScopedEnv auth_url("AUTH_URL", service.url(""));

  auto sign_in = [this](const char* password) {
    QTest::keyClicks(input("login_username_field"), "ann");
    press(Qt::Key_Return);
    QTest::keyClicks(input("login_password_field"), password);
    press(Qt::Key_Return);
  };
  // The chat screen, connected, with two channels and no input focused.
  auto on_chat = [this] {
    namespace server = protocol::server;
    auto [sender, receiver] = core::make_packet_queue();
    shell_->dispatch(core::msg::ConnMessage{core::conn_event::SenderReady{sender}});
    shell_->dispatch(core::msg::ConnMessage{core::conn_event::Packet{
        server::ServerData{.name = "s", .channels = {{1, "one"}, {2, "two"}}, .members = {}}}});
    shell_->dispatch(core::msg::ConnMessage{core::conn_event::Packet{server::LoginSuccess{}}});
    press_tab();  // past the chat input: nothing focused
    ASSERT_FALSE(qobject_cast<QLineEdit*>(focused()));
  };
  auto click_entry = [this](int row) {  // the channel bar's entries: the channels, then "+"
    auto* bar = ShellProbe::window(*shell_).findChild<QListView*>("channel_bar");
    if (row < 0) row = bar->model()->rowCount() - 1;
    const QPoint at = bar->visualRect(bar->model()->index(row, 0)).center();
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, at);
  };
  auto click_button = [this](const char* name) {
    QTest::mouseClick(ShellProbe::window(*shell_).findChild<QPushButton*>(name), Qt::LeftButton);
  };

  struct Case {
    const char* step;
    std::function<void()> act;
    const char* focused;
    QString selected;  // in the focused input
  };
  const Case cases[] = {
      {"signed in", [&] { sign_in("pw"); }, "chat_field", ""},
      {"sign-in failed", [&] { sign_in("wrong"); }, "login_password_field", "wrong"},
      {"dialog opened",
       [&] {
         on_chat();
         click_entry(-1);
       },
       "channel_name_field", ""},
      {"dialog cancelled",
       [&] {
         on_chat();
         click_entry(-1);
         click_button("cancel_button");
       },
       "chat_field", ""},
      {"channel created",
       [&] {
         on_chat();
         click_entry(-1);
         QTest::keyClicks(input("channel_name_field"), "new");
         press(Qt::Key_Return);
       },
       "chat_field", ""},
      {"channel clicked",
       [&] {
         on_chat();
         click_entry(1);
       },
       "chat_field", ""},
      {"current channel clicked",
       [&] {
         on_chat();
         click_entry(0);
       },
       "chat_field", ""},
  };
  for (const auto& c : cases) {
    start(std::nullopt);
    c.act();
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == input(c.focused); }, 10'000)) << c.step;
    if (auto* field = input(c.focused)) {
      EXPECT_EQ(field->selectedText(), c.selected) << c.step;
    }
    shell_.reset();
  }
}

TEST_F(ShellTest, WithATokenNothingIsFocusedAndTheConnectionIsKeyedByTheToken) {
  RecordingServer server;
  testing::ScopedEnv host("HOST", server.address());
  start("first");
  EXPECT_FALSE(qobject_cast<QLineEdit*>(focused()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections().size() == 1; }, 10'000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return server.connections()[0].first_line == "{\"auth_token\":\"first\"}\n"; },
      10'000));

  // Updates that leave the token alone keep the running connection.
  shell_->dispatch(core::msg::UpdateMessage{"typing"});
  shell_->dispatch(core::msg::LoginResult{core::LoginToken{"first"}});
  QTest::qWait(200);
  EXPECT_EQ(server.connections().size(), 1u);
  EXPECT_FALSE(server.connections()[0].hung_up);

  // A new token replaces it: the old socket is closed, a new one authenticates.
  shell_->dispatch(core::msg::LoginResult{core::LoginToken{"second"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections().size() == 2; }, 10'000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections()[0].hung_up; }, 10'000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return server.connections()[1].first_line == "{\"auth_token\":\"second\"}\n"; },
      10'000));
  EXPECT_TRUE(ShellProbe::is_subscribed(*shell_, core::subscription::Connection{"second"}));
  EXPECT_FALSE(ShellProbe::is_subscribed(*shell_, core::subscription::Connection{"first"}));
  EXPECT_TRUE(ShellProbe::is_subscribed(*shell_, core::subscription::Keyboard{}));
  shell_.reset();  // before the server goes: its end must not reach the program
}

// A shell taken down while its login waits on a service that never answers: the login is
// abandoned instead of waited for, and its result, arriving after the shell, goes nowhere.
TEST_F(ShellTest, GoingAwayWhileALoginWaitsNeitherHangsNorDeliversLater) {
  testing::HttpTestServer service(
      [](const testing::HttpRequest&) { return testing::HttpReply{.never = true}; });
  testing::ScopedEnv auth_url("AUTH_URL", service.url(""));
  start(std::nullopt);
  shell_->dispatch(core::msg::AuthMessage{core::login_message::UsernameChanged{"ann"}});
  shell_->dispatch(core::msg::AuthMessage{core::login_message::PasswordChanged{"pw"}});
  shell_->dispatch(core::msg::AuthMessage{core::login_message::Submit{}});
  ASSERT_EQ(shell_->state().screen, core::Screen::Waiting);
  ASSERT_TRUE(service.wait_for_requests(1));

  // Should the shell wait for the login after all, this ends the login instead of the test.
  std::promise<void> gone;
  auto watchdog = std::async(std::launch::async, [&, gone_future = gone.get_future()] {
    if (gone_future.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return false;
    service.stop();
    return true;
  });
  shell_.reset();
  gone.set_value();
  EXPECT_FALSE(watchdog.get()) << "the shell waited for the login to end";
  QCoreApplication::processEvents();  // a late result would be applied here
}

TEST_F(ShellTest, ClosingTheWindowEndsTheEventLoopWithZero) {
  start(std::nullopt);
  QTimer::singleShot(0, &ShellProbe::window(*shell_),
                     [this] { ShellProbe::window(*shell_).close(); });
  EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace client::app
