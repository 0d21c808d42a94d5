#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "chat_view.hpp"

namespace client::ui {
namespace {

class ChatViewTest : public testing::Test {
 protected:
  ChatViewTest() : view([this](Message m) { messages.push_back(std::move(m)); }) {
    view.resize(1024, 768);
    view.show();
    state.screen = Screen::Chat;
  }

  // Renders and lets Qt show and lay out new widgets, as the event loop does before a paint.
  void render() {
    view.render(state);
    QApplication::processEvents();
  }

  // The buttons of the channel bar, top to bottom, "+" last.
  std::vector<QPushButton*> channel_bar() {
    std::vector<QPushButton*> buttons;
    for (auto* b : view.findChildren<QPushButton*>()) {
      if (b->isVisible() && b->mapTo(&view, QPoint(0, 0)).x() < 200) buttons.push_back(b);
    }
    std::sort(buttons.begin(), buttons.end(), [&](QPushButton* a, QPushButton* b) {
      return a->mapTo(&view, QPoint(0, 0)).y() < b->mapTo(&view, QPoint(0, 0)).y();
    });
    return buttons;
  }

  State state;
  std::vector<Message> messages;
  ChatView view;
};

TEST_F(ChatViewTest, TheCurrentChannelIsMarkedAndOnlyOthersSwitch) {
  state.channels = {{1, "one"}, {2, "two"}, {1, "one again"}};
  state.current_channel = 1;
  render();
  const auto bar = channel_bar();
  ASSERT_EQ(bar.size(), 4u);
  EXPECT_EQ(bar[0]->text(), "one");
  EXPECT_EQ(bar[3]->text(), "+");
  EXPECT_FALSE(bar[0]->isEnabled());  // both buttons of the current id are marked
  EXPECT_FALSE(bar[2]->isEnabled());
  EXPECT_TRUE(bar[1]->isEnabled());

  QTest::mouseClick(bar[0], Qt::LeftButton);  // the marked channel: nothing
  EXPECT_TRUE(messages.empty());
  QTest::mouseClick(bar[1], Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::get<msg::SwitchChannel>(messages[0]).channel_id, 2);

  state.current_channel = 2;  // after the update the clicked one is marked
  render();
  EXPECT_TRUE(bar[0]->isEnabled());
  EXPECT_FALSE(bar[1]->isEnabled());
  QTest::mouseClick(bar[0], Qt::LeftButton);
  EXPECT_EQ(std::get<msg::SwitchChannel>(messages.back()).channel_id, 1);
}

TEST_F(ChatViewTest, NoChannelHasTheCurrentIdSoNoneIsMarked) {
  state.channels = {{1, "one"}, {2, "two"}};
  state.current_channel = 0;
  render();
  for (auto* b : channel_bar())
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
}

TEST_F(ChatViewTest, PlusOpensTheDialogAndStandsAloneWithoutChannels) {
  render();
  const auto bar = channel_bar();
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0]->text(), "+");
  QTest::mouseClick(bar[0], Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::OpenModal>(messages[0]));
}

TEST_F(ChatViewTest, ChannelListShrinksAndGrowsWithTheServerData) {
  state.channels = {{1, "a"}, {2, "b"}, {3, "c"}};
  render();
  state.channels = {{9, "z"}};
  render();
  auto bar = channel_bar();
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0]->text(), "z");
  QTest::mouseClick(bar[0], Qt::LeftButton);
  EXPECT_EQ(std::get<msg::SwitchChannel>(messages.back()).channel_id, 9);
}

TEST_F(ChatViewTest, MembersReactToNothing) {
  state.members = {{1, "ann"}, {2, "bob"}};
  render();
  int member_buttons = 0;
  for (auto* b : view.findChildren<QPushButton*>()) {
    if (b->text() == "ann" || b->text() == "bob") {
      ++member_buttons;
      EXPECT_FALSE(b->isEnabled());
      QTest::mouseClick(b, Qt::LeftButton);
    }
  }
  EXPECT_EQ(member_buttons, 2);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ChatViewTest, TheChatInputEmitsEditsAndEnterEvenWhenBlank) {
  render();
  auto* input = view.findChild<QLineEdit*>("chat_field");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->placeholderText(), QString::fromUtf8("Skriv något till n00bsen..."));
  input->setFocus();
  QTest::keyClick(input, Qt::Key_Return);  // empty: still sent, the update decides
  QTest::keyClicks(input, " ");
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<msg::SendMessage>(messages[0]));
  EXPECT_EQ(std::get<msg::UpdateMessage>(messages[1]).text, " ");
  EXPECT_TRUE(std::holds_alternative<msg::SendMessage>(messages[2]));
}

}  // namespace
}  // namespace client::ui
