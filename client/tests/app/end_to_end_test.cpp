// A server line followed to the screen inside one process: a loopback chat server sends the
// login's success, server_data and three messages (one naming a picture served over HTTP), and
// the test reads the shown history through the interface a screen reader uses.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "app/shell.hpp"
#include "core/environment.hpp"
#include "core/settings.hpp"
#include "protocol/json.hpp"
#include "support/app_probes.hpp"
#include "support/environment.hpp"
#include "support/http_test_server.hpp"
#include "support/loopback_server_thread.hpp"
#include "support/recording_console.hpp"
#include "support/sample_pictures.hpp"
#include "view/widget_names.hpp"

namespace client::app {
namespace {

std::string lines_of(const std::vector<protocol::ServerPacket>& packets) {
  std::string lines;
  for (const auto& packet : packets) {
    protocol::write_json(lines, packet);
    lines.push_back('\n');
  }
  return lines;
}

// What a screen reader hears of the messages in sight, top to bottom.
std::vector<std::string> heard(QAccessibleInterface& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.childCount(); ++i) {
    if (QAccessibleInterface* item = list.child(i); item && item->isValid())
      items.push_back(item->text(QAccessible::Name).toStdString());
  }
  return items;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items)
    text += "[" + item + "] ";
  return text;
}

TEST(EndToEnd, ServerLinesReachTheScreenAsAScreenReaderHearsThem) {
  const auto picture = testing::png(120, 90);
  testing::HttpTestServer pictures([&](const testing::HttpRequest&) {
    return testing::HttpReply{.headers = {{"Content-Type", "image/png"}}, .body = *picture.bytes};
  });
  const std::string address = pictures.url("/cat.png");

  testing::LoopbackServerThread server;
  const std::string lines = lines_of({
      protocol::server::LoginSuccess{},
      testing::server_data({testing::channel(1, "general")}),
      testing::new_message({.minute = 0, .content = "hello", .author = "ann", .id = 1}),
      testing::new_message(
          {.minute = 1, .content = "look <image:" + address + ">", .author = "bob", .id = 2}),
      testing::new_message({.minute = 2, .content = "nice", .author = "ann", .id = 3}),
  });
  server.call([&](testing::LoopbackServer& chat) {
    chat.accept();
    chat.start_reading();
    chat.write(lines);
  });

  testing::ScopedEnv host("HOST", server.address());
  testing::RecordingConsole console;  // outlives the shell and its connection task
  auto [state, startup] = core::State::create("token");
  state.console = &console;
  Shell shell(std::move(state), core::read_settings(core::environment_value));
  shell.start(std::move(startup));

  // The chat screen is made when the server's confirmation first shows it.
  QWidget* history = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        history = ShellProbe::window(shell).findChild<QWidget*>(
            QString::fromLatin1(view::widget_name::history));
        return history != nullptr;
      },
      10'000));
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(history);
  ASSERT_NE(list, nullptr);

  const std::vector<std::string> expected = {
      "ann, 2024.01.01 kl 12, hello",
      "bob, 2024.01.01 kl 12, look",  // the picture's tag is not read out
      "ann, 2024.01.01 kl 12, nice",
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard(*list) == expected; }, 10'000))
      << joined(heard(*list));
  // And back: the token first, then the shown channel's history asked for.
  const std::string sent =
      "{\"auth_token\":\"token\"}\n{\"get_channel_messages\":{\"channel_id\":1,\"before\":null}}\n";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return server.call([](testing::LoopbackServer& chat) { return chat.received(); }) == sent;
      },
      10'000));

  // The picture is fetched once and takes its place: its message's row grows by its height.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell.state().images.contains(address); }, 10'000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return list->child(1)->rect().height() >= list->child(0)->rect().height() + 90; },
      10'000));
  EXPECT_EQ(pictures.requests().size(), 1u);
}

}  // namespace
}  // namespace client::app
