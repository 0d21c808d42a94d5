/*
 * Drives a real View from the outside. The fixture renders a State into it and collects the
 * messages it emits; the tests then move the focus or type keys and look at the focused widget or
 * at the collected list. The tests share no state, since gtest builds a fresh fixture for each, so
 * every one starts from the default State, whose screen has two inputs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "view/view.hpp"

namespace client::view {
namespace {

class ViewFocus : public ::testing::Test {
 protected:
  ViewFocus() : view([this](core::Message m) { messages.push_back(std::move(m)); }) {
    view.resize(1024, 768);
    // The view itself takes the focus, so that no input has it when a test begins; the first
    // focus_next or focus_previous then starts from nothing.
    view.setFocus();
    view.show();
    // QApplication::focusWidget reports a widget only while its window is the active one.
    QApplication::setActiveWindow(&view);
    view.render(state);
  }

  QWidget* focused() const { return QApplication::focusWidget(); }
  QLineEdit* input(const char* name) const {
    return view.findChild<QLineEdit*>(QString::fromLatin1(name));
  }

  // Declared before the view because its callback writes to messages: members are destroyed in
  // reverse order, so the list outlives the view.
  core::State state;
  std::vector<core::Message> messages;
  View view;
};

TEST_F(ViewFocus, NextWalksTheInputsInOrderWithoutWrapping) {
  const auto inputs = view.text_inputs();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0], input("login_username_field"));
  view.focus_next();
  EXPECT_EQ(focused(), inputs[0]);
  view.focus_next();
  EXPECT_EQ(focused(), inputs[1]);
  view.focus_next();  // past the last: nothing keeps the focus
  // qobject_cast gives null for a null pointer too, so this holds whether nothing or some other
  // kind of widget has the focus.
  EXPECT_FALSE(qobject_cast<QLineEdit*>(focused()));
}

TEST_F(ViewFocus, PreviousFromNothingTakesTheLastAndStopsAtTheFirst) {
  const auto inputs = view.text_inputs();
  view.focus_previous();
  EXPECT_EQ(focused(), inputs[1]);
  view.focus_previous();
  EXPECT_EQ(focused(), inputs[0]);
  view.focus_previous();
  EXPECT_FALSE(qobject_cast<QLineEdit*>(focused()));
}

TEST_F(ViewFocus, FocusByIdAndScreensWithoutInputs) {
  view.focus("login_username_field");
  EXPECT_EQ(focused(), input("login_username_field"));
  view.focus("chat_field");  // not on the screen shown: left alone
  EXPECT_EQ(focused(), input("login_username_field"));
  state.auth.password = "secret";
  view.render(state);
  view.focus("login_password_field", true);
  EXPECT_EQ(focused(), input("login_password_field"));
  // The true passed to focus asks for the content to be selected, here the password that the
  // render put into the field.
  EXPECT_EQ(input("login_password_field")->selectedText(), "secret");
  state.screen = core::Screen::Waiting;
  view.render(state);
  EXPECT_TRUE(view.text_inputs().empty());
  view.focus_next();  // nothing to focus: nothing happens
  state.screen = core::Screen::Chat;
  view.render(state);
  ASSERT_EQ(view.text_inputs().size(), 1u);
  EXPECT_EQ(view.text_inputs()[0], input("chat_field"));
}

// Fields, lists and the dialog are all filled by code here; an echo of such a change would look
// like user input to the callback.
TEST_F(ViewFocus, RenderingNeverEmitsMessages) {
  state.auth.username = "me";
  state.current_message = "typed";
  view.render(state);
  state.screen = core::Screen::Chat;
  state.channels = {{1, "general"}, {2, "random"}};
  state.members = {{1, "ann"}};
  view.render(state);
  state.modal = core::CreateChannelModal{"x", false};
  view.render(state);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ViewFocus, TypingEmitsTheWholeTextAndEnterSubmits) {
  auto* username = input("login_username_field");
  username->setFocus();
  QTest::keyClicks(username, "ab");
  QTest::keyClick(username, Qt::Key_Return);
  // Two letters and Return make three messages: "a", "ab" and the submit. The second carries the
  // whole text, not just the "b" typed last.
  ASSERT_EQ(messages.size(), 3u);
  const auto& second = std::get<core::msg::AuthMessage>(messages[1]).message;
  EXPECT_EQ(std::get<core::login_message::UsernameChanged>(second).text, "ab");
  EXPECT_TRUE(std::holds_alternative<core::login_message::UsernameSubmitted>(
      std::get<core::msg::AuthMessage>(messages[2]).message));
}

}  // namespace
}  // namespace client::view
