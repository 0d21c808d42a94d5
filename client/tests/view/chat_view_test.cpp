#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <cstdlib>

#include "view/button_delegate.hpp"
#include "view/chat_view.hpp"
#include "view/side_list_model.hpp"
#include "view/widget_names.hpp"

namespace client::view {
namespace {

class ChatViewTest : public ::testing::Test {
 protected:
  ChatViewTest() : view([this](core::Message m) { messages.push_back(std::move(m)); }) {
    view.resize(1024, 768);
    view.show();
    state.screen = core::Screen::Chat;
  }

  // Renders and lets Qt show and lay out new widgets, as the event loop does before a paint.
  void render() {
    view.render(state);
    QApplication::processEvents();
  }

  QListView& list(const char* name) {
    auto* list = view.findChild<QListView*>(QString::fromLatin1(name));
    EXPECT_NE(list, nullptr) << name;
    return *list;
  }
  QListView& channel_bar() { return list(widget_name::channel_bar); }
  QListView& member_list() { return list(widget_name::member_list); }

  // The texts of a list's entries, top to bottom ("+" last in the channel bar).
  static std::vector<std::string> texts(QListView& list) {
    std::vector<std::string> out;
    for (int row = 0; row < list.model()->rowCount(); ++row)
      out.push_back(list.model()->index(row, 0).data().toString().toStdString());
    return out;
  }
  static bool marked(QListView& list, int row) {
    return list.model()->index(row, 0).data(SideListModel::MarkedRole).toBool();
  }
  static QRect entry(QListView& list, int row) {
    return list.visualRect(list.model()->index(row, 0));
  }
  static void click(QListView& list, int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, entry(list, row).center());
  }

  core::State state;
  std::vector<core::Message> messages;
  ChatView view;
};

TEST_F(ChatViewTest, TheCurrentChannelIsMarkedAndOnlyOthersSwitch) {
  state.channels = {{1, "one"}, {2, "two"}, {1, "one again"}};
  state.current_channel = 1;
  render();
  auto& bar = channel_bar();
  EXPECT_EQ(texts(bar), (std::vector<std::string>{"one", "two", "one again", "+"}));
  EXPECT_TRUE(marked(bar, 0));  // both entries of the current id are marked
  EXPECT_FALSE(marked(bar, 1));
  EXPECT_TRUE(marked(bar, 2));

  click(bar, 0);  // the marked channel: nothing
  click(bar, 2);
  EXPECT_TRUE(messages.empty());
  click(bar, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::get<core::msg::SwitchChannel>(messages[0]).channel_id, 2);

  state.current_channel = 2;  // after the update the clicked one is marked
  render();
  EXPECT_FALSE(marked(bar, 0));
  EXPECT_TRUE(marked(bar, 1));
  click(bar, 1);
  EXPECT_EQ(messages.size(), 1u);
  click(bar, 0);
  EXPECT_EQ(std::get<core::msg::SwitchChannel>(messages.back()).channel_id, 1);
}

TEST_F(ChatViewTest, NoChannelHasTheCurrentIdSoNoneIsMarked) {
  state.channels = {{1, "one"}, {2, "two"}};
  state.current_channel = 0;
  render();
  for (int row = 0; row < 3; ++row)
    EXPECT_FALSE(marked(channel_bar(), row)) << row;
}

TEST_F(ChatViewTest, PlusOpensTheDialogAndStandsAloneWithoutChannels) {
  render();
  auto& bar = channel_bar();
  EXPECT_EQ(texts(bar), std::vector<std::string>{"+"});
  EXPECT_EQ(entry(bar, 0).top(), 5);  // at the top: the padding of 10 is 5 margin + 5 spacing
  click(bar, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<core::msg::OpenModal>(messages[0]));
}

TEST_F(ChatViewTest, ChannelListShrinksAndGrowsWithTheServerData) {
  state.channels = {{1, "a"}, {2, "b"}, {3, "c"}};
  render();
  state.channels = {{9, "z"}};
  render();
  auto& bar = channel_bar();
  EXPECT_EQ(texts(bar), (std::vector<std::string>{"z", "+"}));
  click(bar, 0);
  EXPECT_EQ(std::get<core::msg::SwitchChannel>(messages.back()).channel_id, 9);
  click(bar, 1);
  EXPECT_TRUE(std::holds_alternative<core::msg::OpenModal>(messages.back()));
}

TEST_F(ChatViewTest, MembersReactToNothing) {
  state.members = {{1, "ann"}, {2, "bob"}};
  render();
  auto& members = member_list();
  EXPECT_EQ(texts(members), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_FALSE(members.model()->flags(members.model()->index(0, 0)) & Qt::ItemIsEnabled);
  click(members, 0);
  click(members, 1);
  EXPECT_TRUE(messages.empty());
}

// Every name entry of the channel bar has one height, marked or not, so nothing jumps when the
// mark moves; the "+" is one line of its size-20 text with no padding. Entries stand 10 apart.
TEST_F(ChatViewTest, ChannelEntriesHaveTheirHeightsAndStandTenApart) {
  state.channels = {{1, "one"}, {2, "two"}};
  for (const std::int64_t current : {1, 2}) {
    state.current_channel = current;
    render();
    auto& bar = channel_bar();
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(entry(bar, row).height(), row < 2 ? side_entry_height() : add_entry_height())
          << row;
      if (row > 0) {
        EXPECT_EQ(entry(bar, row).top() - entry(bar, row - 1).bottom() - 1, 10);
      }
    }
  }
  EXPECT_EQ(side_entry_height(), 31);  // one line of 16 px text at 1.3, padding 5 and 5
  EXPECT_EQ(add_entry_height(), 26);   // 20 x 1.3, padding 0
}

// The leftmost and rightmost columns of an entry in which its text shows (pixels far from the
// button's face, away from its border), relative to the entry's left edge.
std::pair<int, int> text_columns(QListView& list, int row) {
  QImage pixels(list.size(), QImage::Format_ARGB32);
  list.render(&pixels);
  const QRect box = list.visualRect(list.model()->index(row, 0)).translated(list.viewport()->pos());
  const int face = qGray(pixels.pixel(box.left() + 4, box.center().y()));
  int left = -1;
  int right = -1;
  for (int x = box.left() + 3; x <= box.right() - 3; ++x) {
    for (int y = box.top() + 3; y <= box.bottom() - 3; ++y) {
      if (std::abs(qGray(pixels.pixel(x, y)) - face) > 40) {
        if (left < 0) left = x - box.left();
        right = x - box.left();
        break;
      }
    }
  }
  return {left, right};
}

// A name starts at the button's left padding, as a button's content does; the "+" alone is
// centred. With more entries than fit, the scroll bar lies over the right padding: entries keep
// their 120 and the list its 140.
TEST_F(ChatViewTest, NamesStartAtThePaddingThePlusIsCentredAndTheBarTakesNoWidth) {
  for (const int count : {2, 60}) {  // without and with a scroll bar
    state.channels.clear();
    state.members.clear();
    for (int i = 0; i < count; ++i) {
      state.channels.push_back({100 + i, "Hi"});
      state.members.push_back({i, "Hi"});
    }
    state.current_channel = 0;
    render();
    for (auto* list : {&channel_bar(), &member_list()}) {
      EXPECT_EQ(list->width(), 140) << count;
      EXPECT_EQ(entry(*list, 0).width(), 120) << count;
      const auto [left, right] = text_columns(*list, 0);
      EXPECT_GE(left, 10) << count;  // the padding, and at most a glyph's side bearing
      EXPECT_LE(left, 12) << count;
      const bool scrolls = count == 60;
      EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, scrolls) << count;
      bool shown = false;
      for (auto* b : list->findChildren<QScrollBar*>()) {
        if (b->isVisible()) {
          shown = true;
          EXPECT_EQ(b->geometry(), QRect(130, 0, 10, list->height())) << count;
        }
      }
      EXPECT_EQ(shown, scrolls) << count;
    }
    auto& bar = channel_bar();
    bar.scrollToBottom();
    const int plus = bar.model()->rowCount() - 1;
    const auto [left, right] = text_columns(bar, plus);
    EXPECT_LE(std::abs((left + right) / 2 - 60), 1) << count;  // centred in 120
  }
}

// An elided name shows its whole text as a tooltip and to screen readers; a name that fits has
// no tooltip.
TEST_F(ChatViewTest, ElidedNamesShowTheirWholeTextAsATooltip) {
  const std::string whole = "a channel name much too long for the bar";
  const std::string member = "a member whose name is longer still";
  state.channels = {{1, whole}, {2, "short"}};
  state.members = {{1, member}};
  render();
  const struct {
    QListView* list;
    int row;
    const char* tooltip;
  } cases[] = {{&channel_bar(), 1, ""},  // first: a tooltip once shown fades out slowly
               {&channel_bar(), 0, whole.c_str()},
               {&member_list(), 0, member.c_str()}};
  for (const auto& c : cases) {
    const QModelIndex index = c.list->model()->index(c.row, 0);
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString().toStdString(),
              index.data().toString().toStdString());
    const QPoint at = c.list->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, c.list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(c.list->viewport(), &help);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text().toStdString() : "", c.tooltip) << c.row;
  }
  EXPECT_EQ(channel_bar().model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
            QString::fromStdString(whole));
}

// A channel or member named to reverse itself into another's name is drawn as what it is, and
// its tooltip and the screen readers' text show the override too.
TEST_F(ChatViewTest, NamesCannotPassForOthers) {
  const std::string imitation = "\u202Eecila";
  const std::string long_imitation = imitation + " and then some words to be elided";
  state.channels = {{1, "alice"}, {2, imitation}, {3, long_imitation}};
  state.members = {{1, "alice"}, {2, imitation}, {3, long_imitation}};
  render();
  for (auto* list : {&channel_bar(), &member_list()}) {
    const auto pixels = [&](int row) {
      return list->viewport()
          ->grab(entry(*list, row))
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_NE(pixels(0), pixels(1));
    const QModelIndex index = list->model()->index(1, 0);
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), R"(\u{202e}ecila)");

    const QModelIndex long_index = list->model()->index(2, 0);
    const QPoint at = list->visualRect(long_index).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), R"(\u{202e}ecila and then some words to be elided)");
  }
}

// Names of any length leave both lists at 140: what does not fit is elided, and a huge name is
// cut before it is shaped.
TEST_F(ChatViewTest, LongNamesKeepTheWidth) {
  const std::string huge(10'000'000, 'x');
  state.channels = {{1, "product-announcements"}, {2, huge}};
  state.members = {{1, std::string(40, 'm')}, {2, huge}};
  render();
  for (auto* list : {&channel_bar(), &member_list()}) {
    EXPECT_EQ(list->width(), 140);
    EXPECT_EQ(entry(*list, 0).width(), 120);
    const QString shown = list->model()->index(1, 0).data().toString();
    EXPECT_LE(shown.size(), 1025);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  }
  QImage pixels(channel_bar().size(), QImage::Format_ARGB32);
  channel_bar().render(&pixels);  // elided painting, in bounded time
}

// A chat message changes neither list: no reset, no repaint of the lists.
TEST_F(ChatViewTest, SideListsChangeOnlyWithChannelsAndMembers) {
  state.channels = {{1, "one"}, {2, "two"}};
  state.members = {{1, "ann"}};
  state.current_channel = 1;
  render();
  QSignalSpy channel_resets(channel_bar().model(), &QAbstractItemModel::modelReset);
  QSignalSpy channel_changes(channel_bar().model(), &QAbstractItemModel::dataChanged);
  QSignalSpy member_resets(member_list().model(), &QAbstractItemModel::modelReset);
  state.message_history.push({.id = 1,
                              .user = {.name = "ann"},
                              .channel_id = 1,
                              .timestamp = *protocol::Timestamp::from_civil(2024, 1, 1, 0, 0, 0),
                              .content = "hi"});
  render();
  EXPECT_EQ(channel_resets.count() + channel_changes.count() + member_resets.count(), 0);
  state.current_channel = 2;  // the mark moves: entries repaint, the list is not rebuilt
  render();
  EXPECT_EQ(channel_resets.count(), 0);
  EXPECT_EQ(channel_changes.count(), 1);
  state.members.push_back({2, "bob"});
  render();
  EXPECT_EQ(member_resets.count(), 1);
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
  EXPECT_TRUE(std::holds_alternative<core::msg::SendMessage>(messages[0]));
  EXPECT_EQ(std::get<core::msg::UpdateMessage>(messages[1]).text, " ");
  EXPECT_TRUE(std::holds_alternative<core::msg::SendMessage>(messages[2]));
}

}  // namespace
}  // namespace client::view
