#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/message_history.hpp"
#include "support/sample_pictures.hpp"
#include "support/view_probes.hpp"
#include "view/history_view.hpp"

namespace client::view {
namespace {

using testing::chat_message;
using testing::png;

qint64 content_height(const HistoryView& view) {
  return HistoryViewProbe::content_height(view);
}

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
  EXPECT_EQ(content_height(view), content_height(fresh));
}

// A picture arriving changes the height of the messages that name it, and only theirs: the
// view stays at the end and the rest keep their rows.
TEST_F(HistoryViewTest, APictureArrivingRemeasuresTheMessagesNamingIt) {
  for (int i = 0; i < 3; ++i)
    history.push(
        chat_message({.minute = i, .content = i == 1 ? "look <image:http://p/1.png>" : "text"}));
  show();
  const auto before = content_height(view);
  images.emplace("http://p/other.png", png(400, 400, Qt::blue));  // named by no message
  show();
  EXPECT_EQ(content_height(view), before);
  images.emplace("http://p/1.png", png(400, 300, Qt::blue));  // shown 200 wide: 150 high
  show();
  EXPECT_GE(content_height(view), before + 150 - 20);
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
  EXPECT_EQ(content_height(view), content_height(fresh));
}

TEST_F(HistoryViewTest, MeasuredHeightsReplaceEstimatesForWrappedText) {
  history.push(chat_message(
      {.minute = 1, .content = std::string(3000, 'w') + " end"}));  // wraps over many lines
  show();
  EXPECT_GT(content_height(view), 200);
  view.show_messages(nullptr, 3, images);  // a channel without messages: empty
  EXPECT_EQ(content_height(view), 0);
}

// Scrolls from the first message to the last, so that every row comes into sight and is
// measured.
void visit_all(HistoryView& view) {
  auto* bar = view.verticalScrollBar();
  bar->setValue(0);
  for (int guard = 0; guard < 10'000 && bar->value() < bar->maximum(); ++guard)
    bar->setValue(bar->value() + view.viewport()->height() / 2);
}

std::string tall_content(int i) {
  return "older " + std::to_string(i) + "\nsecond line\nthird line\nfourth line\nfifth line";
}

// A history arriving newest first puts older messages in front of the ones shown. Until the next
// render the view keeps to what it took in: a scroll, a resize or a paint in between measures
// and paints the rows it has, and after the render every row holds its own message's height,
// as a fresh view's does.
TEST_F(HistoryViewTest, OlderMessagesInFrontAndTheViewDisturbedBeforeTheRender) {
  const struct {
    const char* name;
    std::function<void(HistoryView&)> disturb;
  } cases[] = {
      {"scroll", [](HistoryView& v) { v.verticalScrollBar()->setValue(0); }},
      {"resize", [](HistoryView& v) { v.resize(500, 350); }},
      {"paint", [](HistoryView& v) { v.viewport()->repaint(); }},
  };
  for (const auto& c : cases) {
    core::MessageHistory store;
    HistoryView shown;
    shown.resize(600, 400);
    shown.show();
    for (int i = 0; i < 30; ++i)
      store.push(chat_message({.minute = 100 + i, .content = "short " + std::to_string(i)}));
    shown.show_messages(store.get(1), 1, images);
    for (int i = 0; i < 30; ++i)
      store.push(chat_message({.minute = i, .content = tall_content(i)}));  // not rendered yet
    c.disturb(shown);
    for (std::size_t row = 0; row < 30; ++row) {  // the rows still show what was rendered
      ASSERT_NE(shown.message_at(row), std::nullopt) << c.name;
      EXPECT_EQ(shown.message_at(row)->content, "short " + std::to_string(row)) << c.name;
    }
    shown.show_messages(store.get(1), 1, images);

    HistoryView fresh;
    fresh.resize(shown.size());
    fresh.show();
    fresh.show_messages(store.get(1), 1, images);
    visit_all(shown);
    visit_all(fresh);
    EXPECT_EQ(content_height(shown), content_height(fresh)) << c.name;
    for (std::size_t row = 0; row < 60; ++row) {
      EXPECT_EQ(shown.row_rect(row).height(), fresh.row_rect(row).height()) << c.name << row;
      EXPECT_EQ(shown.message_at(row), fresh.message_at(row)) << c.name << row;
    }
  }
}

// A picture filed again under an address the cache already holds (an error page first, the
// picture on a second download) leaves the number of pictures as it was; the message naming it
// is measured again all the same.
TEST_F(HistoryViewTest, APictureReplacedUnderItsAddressRemeasuresItsMessage) {
  history.push(
      chat_message({.minute = 1, .content = "<image:http://p/a.png><image:http://p/a.png>"}));
  images.emplace("http://p/a.png", testing::image_of("<html>not found</html>"));
  show();
  EXPECT_EQ(content_height(view), 40);              // 8 + 19.5 + 4 + nothing drawable + 8
  images.emplace("http://p/a.png", png(400, 300));  // shown 200 wide: 150 high
  show();
  EXPECT_EQ(content_height(view), 190);  // 8 + 19.5 + 4 + 150 + 8
}

// A picture and older messages in front of the one naming it, taken in by one render: the
// namer is found in its row after the new rows are in, and measured with its picture.
TEST_F(HistoryViewTest, APictureArrivingWithOlderMessagesInFrontRemeasuresItsNamer) {
  history.push(chat_message({.minute = 100, .content = "look <image:http://p/1.png>"}));
  show();
  for (int i = 0; i < 30; ++i)
    history.push(chat_message({.minute = i, .content = "older"}));
  images.emplace("http://p/1.png", png(400, 300));  // 150 high where the placeholder stood
  show();
  HistoryView fresh;
  fresh.resize(view.size());
  fresh.show();
  fresh.show_messages(history.get(1), 1, images);
  EXPECT_EQ(view.row_rect(30).height(), fresh.row_rect(30).height());
  EXPECT_EQ(content_height(view), content_height(fresh));
}

// Decoded pixels beyond the budget (none here) go once their pictures leave the view, and come
// back decoded when they return into sight; no row's height moves while its picture is dropped
// or being decoded again, and a picture back is drawn once its pixels are.
TEST_F(HistoryViewTest, PicturesOutOfSightBeyondTheBudgetAreDroppedAndComeBackDecoded) {
  PictureCache& pictures = HistoryViewProbe::pictures(view);
  PictureCacheProbe::set_budget(pictures, 0);
  constexpr int count = 24;
  std::vector<core::ImageHandle> handles;
  for (int i = 0; i < count; ++i) {
    const std::string address = "http://p/" + std::to_string(i) + ".png";
    history.push(chat_message({.minute = i, .content = "<image:" + address + ">"}));
    images.emplace(address, png(400, 300 + i, Qt::blue));  // 200 x 150 and a little more
    handles.push_back(images.at(address));
  }
  show();
  const auto in_sight = [&](int row) {
    const auto [first, end] = view.rows_in_sight();
    return std::size_t(row) >= first && std::size_t(row) < end;
  };
  // Paints until every picture in sight has its pixels; checks that only those hold any.
  const auto settle = [&] {
    const bool decoded = QTest::qWaitFor(
        [&] {
          view.viewport()->repaint();
          for (int i = 0; i < count; ++i) {
            if (in_sight(i) && !PictureCacheProbe::holds_pixels(pictures, handles[i])) return false;
          }
          return true;
        },
        10'000);
    for (int i = 0; i < count; ++i) {
      if (!in_sight(i)) {
        EXPECT_FALSE(PictureCacheProbe::holds_pixels(pictures, handles[i])) << i;
      }
    }
    return decoded;
  };
  // Top to bottom once, so that every row is measured.
  for (int value = 0; value <= bar().maximum(); value += bar().pageStep())
    bar().setValue(value), view.viewport()->repaint();
  bar().setValue(bar().maximum());
  std::vector<int> heights;
  for (int i = 0; i < count; ++i)
    heights.push_back(view.row_rect(i).height());
  const auto total = content_height(view);
  ASSERT_GT(total, 3 * view.viewport()->height());

  for (const bool down : {false, true}) {
    for (int step = 0; step <= bar().maximum() / bar().pageStep() + 1; ++step) {
      bar().setValue(down ? step * bar().pageStep() : bar().maximum() - step * bar().pageStep());
      view.viewport()->repaint();  // the pictures newly in sight are decoding
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(view.row_rect(i).height(), heights[i]) << i;
      ASSERT_TRUE(settle());
      EXPECT_EQ(content_height(view), total);
    }
  }
  // A picture in sight is drawn: the middle of the first row's picture is blue.
  bar().setValue(0);
  ASSERT_TRUE(settle());
  const QImage shown = view.viewport()->grab().toImage();
  const QRect row = view.row_rect(0);
  EXPECT_EQ(shown.pixelColor(12 + 100, row.top() + 32 + 75), QColor(Qt::blue));
}

// The bar's ends are the content's ends, however far the estimates were off: at its top the
// first message stands at the top, at its bottom the last one at the bottom.
TEST_F(HistoryViewTest, TheScrollBarsEndsShowTheFirstAndTheLastMessage) {
  for (int i = 0; i < 200; ++i)
    history.push(chat_message({.minute = i, .content = tall_content(i)}));  // 5 lines, not 1
  show();
  bar().setValue(0);  // dragged to the top
  EXPECT_EQ(bar().value(), 0);
  EXPECT_EQ(view.rows_in_sight().first, 0u);
  EXPECT_EQ(view.row_rect(0).top(), 0);
  bar().setValue(bar().maximum());  // and back to the bottom
  EXPECT_EQ(from_end(), 0);
  EXPECT_EQ(view.rows_in_sight().second, 200u);
  EXPECT_EQ(view.row_rect(199).bottom() + 1, view.viewport()->height());
}

// The wheel scrolls content pixels; rows measured as they come into sight grow above the row
// under the pointer, which stays where it was plus the wheel's distance.
TEST_F(HistoryViewTest, TheRowUnderThePointerFollowsTheWheelExactly) {
  for (int i = 0; i < 200; ++i)
    history.push(chat_message({.minute = i, .content = tall_content(i)}));
  show();
  const QPoint pointer(100, 200);  // in the viewport
  QCursor::setPos(view.viewport()->mapToGlobal(pointer));
  for (int notch = 0; notch < 5; ++notch) {
    std::size_t row = view.rows_in_sight().first;
    while (view.row_rect(row).bottom() < pointer.y())
      ++row;
    const int before = view.row_rect(row).top();
    QWheelEvent wheel(QPointF(pointer), view.viewport()->mapToGlobal(QPointF(pointer)), {},
                      {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(view.row_rect(row).top(), before + 3 * 20) << notch;  // three lines of 20
  }
}

// A long author wraps in its row, the whole name drawn: there is nothing left for a tooltip.
TEST_F(HistoryViewTest, ALongAuthorWrapsInItsRowAndNeedsNoTooltip) {
  std::string author;
  for (int i = 0; i < 30; ++i)
    author += "name ";
  history.push(chat_message({.minute = 1, .author = "ann"}));
  history.push(chat_message({.minute = 2, .author = author}));
  show();
  EXPECT_GE(view.row_rect(1).height(), view.row_rect(0).height() + 19);
  for (const std::size_t row : {0, 1}) {
    const QPoint at = view.row_rect(row).topLeft() + QPoint(40, 14);
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    EXPECT_FALSE(QToolTip::isVisible()) << row;
  }
}

}  // namespace
}  // namespace client::view
