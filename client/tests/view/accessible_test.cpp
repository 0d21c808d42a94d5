/*
 * Checks what assistive technology is told about the chat client: the sentence spoken for a
 * message, the message history as a list of items, and the names of the inputs and lists on each
 * screen. The history tests push sample messages, show them in a real HistoryView and read them
 * back through Qt's accessibility interfaces. The screen test renders several states into one View
 * and collects the names found there.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollBar>
#include <algorithm>

#include "core/message_history.hpp"
#include "support/sample_data.hpp"
#include "view/history_accessible.hpp"
#include "view/history_view.hpp"
#include "view/view.hpp"

namespace client::view {
namespace {

using testing::chat_message;

TEST(SpokenText, AuthorTimeAndBodyWithoutTags) {
  const struct {
    const char* author;
    const char* content;
    const char* spoken;
  } cases[] = {
      {"ann", "hello", "ann, 2024.01.01 kl 12, hello"},
      {"ann", "<image:http://x/a.png>", "ann, 2024.01.01 kl 12"},  // no body: no trailing comma
      {"ann", "  a <image:x> b  ", "ann, 2024.01.01 kl 12, a  b"},
      {"", "line one\nline two", ", 2024.01.01 kl 12, line one\nline two"},
      // A name that would reverse itself reads as it is drawn: its override shown, not applied.
      {"\u202Eecila", "hi", "\\u{202e}ecila, 2024.01.01 kl 12, hi"},
      // A right-to-left name keeps its letters; the body keeps its marks.
      {"שלום", "\u200Fhi", "שלום, 2024.01.01 kl 12, \u200Fhi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spoken_text(chat_message({.content = c.content, .author = c.author})),
              QString::fromUtf8(c.spoken))
        << c.content;
  }
  // A hostile size is cut as the painter cuts it.
  const QString huge = spoken_text(chat_message({.content = std::string(1 << 20, 'x')}));
  // The body is 1,048,576 characters long; the spoken text must stay below 20,000 and end in an
  // ellipsis to show that it was cut.
  EXPECT_LT(huge.size(), 20'000);
  EXPECT_TRUE(huge.endsWith(QChar(0x2026)));
}

class HistoryAccessibleTest : public ::testing::Test {
 protected:
  // The rows in sight depend on the viewport, so the view gets a fixed size and is shown before
  // any message is.
  HistoryAccessibleTest() {
    view.resize(600, 400);
    view.show();
  }

  // Channel 1 is the default channel of the sample messages. A later push to the history needs
  // another call before the tests read the list again.
  void show() { view.show_messages(history.get(1), 1, images); }
  QAccessibleInterface* list() { return QAccessible::queryAccessibleInterface(&view); }

  // The history and the image cache are declared before the view, so they are destroyed after it.
  core::MessageHistory history;
  core::ImageCache images;
  HistoryView view;
};

TEST_F(HistoryAccessibleTest, TheAreaIsAListOfTheMessagesInSight) {
  // Minutes 0 to 49 put every message between 12:00 and 12:49, so the spoken time is the same for
  // all and only the number differs.
  for (int i = 0; i < 50; ++i)
    history.push(chat_message({.minute = i, .content = "message " + std::to_string(i)}));
  show();
  QAccessibleInterface* area = list();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->role(), QAccessible::List);
  EXPECT_EQ(area->text(QAccessible::Name), "Messages");

  // The range is half open: if first were 40, the list would have 10 children and child 0 would
  // read message 40.
  const auto [first, end] = view.rows_in_sight();
  ASSERT_EQ(end, 50u);  // opens at the newest
  // Some rows must be out of sight, or child indexes and message numbers would coincide and the
  // offset would go untested.
  ASSERT_GT(first, 0u);
  ASSERT_EQ(area->childCount(), static_cast<int>(end - first));
  for (int i = 0; i < area->childCount(); ++i) {
    QAccessibleInterface* item = area->child(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name),
              QStringLiteral("ann, 2024.01.01 kl 12, message %1").arg(first + i));
    EXPECT_EQ(item->parent(), area);
    EXPECT_EQ(area->indexOfChild(item), i);
    // Both rect() and childAt() use screen coordinates, so the centre of an item must lead back to
    // that item.
    EXPECT_EQ(area->childAt(item->rect().center().x(), item->rect().center().y()), item);
  }
  EXPECT_EQ(area->child(area->childCount()), nullptr);

  // Scrolled to the top, the same items read the oldest messages.
  view.verticalScrollBar()->setValue(0);
  // The interface obtained before scrolling is used again: child 0 now stands for row 0, and the
  // end of the range equals the number of children.
  EXPECT_EQ(area->child(0)->text(QAccessible::Name), "ann, 2024.01.01 kl 12, message 0");
  EXPECT_EQ(area->childCount(), static_cast<int>(view.rows_in_sight().second));
}

TEST_F(HistoryAccessibleTest, AnEmptyHistoryHasNoItems) {
  show();
  EXPECT_EQ(list()->childCount(), 0);
  EXPECT_EQ(list()->child(0), nullptr);
  history.push(chat_message({.minute = 1, .content = "first"}));
  show();
  // An ASSERT, because the next line dereferences the child.
  ASSERT_EQ(list()->childCount(), 1);
  EXPECT_EQ(list()->child(0)->text(QAccessible::Name), "ann, 2024.01.01 kl 12, first");
}

// Every input and list of every screen, by the name it reads.
std::vector<QString> names_read(const QWidget& page) {
  std::vector<QString> names;
  for (auto* widget : page.findChildren<QWidget*>()) {
    // The search covers the whole widget tree, including pages that are not showing, whose names
    // must not count.
    if (!widget->isVisible()) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    const auto role = iface->role();
    if (role == QAccessible::EditableText || role == QAccessible::List) {
      names.push_back(iface->text(QAccessible::Name));
    }
  }
  return names;
}

TEST(ScreenNames, InputsAndListsReadWell) {
  // The messages the view emits are dropped; only what it displays matters here.
  View view([](core::Message) {});
  view.resize(1024, 768);
  view.show();
  core::State login;
  core::State chat;
  chat.screen = client::core::Screen::Chat;
  chat.channels = {{1, "general"}, {2, "random"}};
  chat.current_channel = 1;
  chat.members = {{1, "alice"}};
  core::State dialog;
  // Only the dialog's own field is expected for this state, so the login inputs must not be read
  // alongside it.
  dialog.modal = core::CreateChannelModal{};
  const struct {
    const core::State& state;
    std::vector<QString> names;
  } cases[] = {
      {login, {QString::fromUtf8("Användarnamn"), QString::fromUtf8("Lösenord")}},
      {chat, {"Channels", "Members", "Messages", QString::fromUtf8("Skriv något till n00bsen...")}},
      {dialog, {"Channel Name"}},
  };
  for (const auto& c : cases) {
    view.render(c.state);
    auto names = names_read(view);
    // Widgets are found in tree order, which says nothing about the names, so both sides are
    // sorted before comparing.
    std::sort(names.begin(), names.end());
    auto expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }

  // The channel entries read their names; the "+" says what it does.
  view.render(chat);
  // The last case left the dialog rendered, hence the new render of the chat. Its case above
  // already requires a list named "Channels", so the loop has one to find.
  for (auto* widget : view.findChildren<QWidget*>()) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface->role() != QAccessible::List || iface->text(QAccessible::Name) != "Channels") {
      continue;
    }
    std::vector<QString> entries;
    for (int i = 0; i < iface->childCount(); ++i)
      entries.push_back(iface->child(i)->text(QAccessible::Name));
    EXPECT_EQ(entries, (std::vector<QString>{"general", "random", "Create a new channel"}));
  }
}

}  // namespace
}  // namespace client::view
