#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QScrollBar>

#include "core/message_history.hpp"
#include "support/sample_pictures.hpp"
#include "view/history_view.hpp"

namespace client::view {
namespace {

using testing::chat_message;
using testing::png;

class HistoryViewTest : public ::testing::Test {
 protected:
  HistoryViewTest() {
    view.resize(600, 400);
    view.show();
  }

  void show() { view.show_messages(history.get(1), 1, images); }
  QScrollBar& bar() { return *view.verticalScrollBar(); }
  int from_end() { return bar().maximum() - bar().value(); }

  core::MessageHistory history;
  core::ImageCache images;
  HistoryView view;
};

TEST_F(HistoryViewTest, ShortHistoryStandsAtTheTop) {
  history.push(chat_message({.minute = 1}));
  show();
  EXPECT_EQ(bar().maximum(), 0);
  EXPECT_EQ(bar().value(), 0);
}

TEST_F(HistoryViewTest, LongHistoryOpensAtItsNewestAndFollowsNewMessages) {
  for (int i = 0; i < 200; ++i)
    history.push(chat_message({.minute = i}));
  show();
  EXPECT_GT(bar().maximum(), 0);
  EXPECT_EQ(from_end(), 0);
  history.push(chat_message({.minute = 200, .content = "newest"}));
  show();
  EXPECT_EQ(from_end(), 0);  // was at the end: stays at the end
}

TEST_F(HistoryViewTest, OlderMessagesInsertedAboveDoNotMoveTheView) {
  for (int i = 30; i < 59; ++i)
    history.push(chat_message({.minute = i}));
  show();
  bar().setValue(bar().maximum() / 2);
  const int distance = from_end();
  for (int i = 0; i < 30; ++i)
    history.push(chat_message({.minute = i, .content = "older"}));  // a history arriving
  show();
  EXPECT_EQ(from_end(), distance);
}

TEST_F(HistoryViewTest, AnotherChannelOpensAtItsNewest) {
  for (int i = 0; i < 100; ++i)
    history.push(chat_message({.minute = i}));
  show();
  bar().setValue(0);
  auto other = chat_message({.minute = 5});
  other.channel_id = 2;
  for (int i = 0; i < 100; ++i)
    history.push(other);
  view.show_messages(history.get(2), 2, images);
  EXPECT_EQ(from_end(), 0);
}

// The State changes between an update and the render that follows it; a resize in that gap
// must not lay out more messages than the view has room for.
TEST_F(HistoryViewTest, ResizeBetweenAnUpdateAndItsRenderIsSafe) {
  for (int i = 0; i < 10; ++i)
    history.push(chat_message({.minute = i}));
  show();
  for (int i = 10; i < 2000; ++i)
    history.push(chat_message(
        {.minute = i, .content = i % 2 ? "newer" : "later"}));  // updated, not rendered yet
  view.resize(300, 500);
  view.viewport()->repaint();
  show();
  EXPECT_EQ(from_end(), 0);
  HistoryView fresh;  // the same history shown at once: the same layout
  fresh.resize(300, 500);
  fresh.show();
  fresh.show_messages(history.get(1), 1, images);
  EXPECT_EQ(view.content_height(), fresh.content_height());
}

// A picture arriving changes the height of the messages that name it, and only theirs: the
// view stays at the end and the rest keep their rows.
TEST_F(HistoryViewTest, APictureArrivingRemeasuresTheMessagesNamingIt) {
  for (int i = 0; i < 3; ++i)
    history.push(
        chat_message({.minute = i, .content = i == 1 ? "look <image:http://p/1.png>" : "text"}));
  show();
  const auto before = view.content_height();
  images.emplace("http://p/other.png", png(400, 400, Qt::blue));  // named by no message
  show();
  EXPECT_EQ(view.content_height(), before);
  images.emplace("http://p/1.png", png(400, 300, Qt::blue));  // shown 200 wide: 150 high
  show();
  EXPECT_GE(view.content_height(), before + 150 - 20);
  EXPECT_EQ(from_end(), 0);
}

// Messages arriving in any order between two renders all get their place.
TEST_F(HistoryViewTest, ManyMessagesBetweenRendersLandInTimeOrder) {
  for (int i = 0; i < 60; i += 2)
    history.push(chat_message({.minute = i}));
  show();
  for (int i = 1; i < 60; i += 2)
    history.push(chat_message(
        {.minute = i, .content = std::string(400, 'x')}));  // taller, in between the others
  show();
  HistoryView fresh;
  fresh.resize(600, 400);
  fresh.show();
  fresh.show_messages(history.get(1), 1, images);
  bar().setValue(0);
  fresh.verticalScrollBar()->setValue(0);
  EXPECT_EQ(view.rows_in_sight(), fresh.rows_in_sight());
  EXPECT_EQ(view.content_height(), fresh.content_height());
}

TEST_F(HistoryViewTest, MeasuredHeightsReplaceEstimatesForWrappedText) {
  history.push(chat_message(
      {.minute = 1, .content = std::string(3000, 'w') + " end"}));  // wraps over many lines
  show();
  EXPECT_GT(view.content_height(), 200);
  view.show_messages(nullptr, 3, images);  // a channel without messages: empty
  EXPECT_EQ(view.content_height(), 0);
}

}  // namespace
}  // namespace client::view
