/*
 * Drives AuthComponent with login messages and checks what update() returns and which texts the
 * form then holds. An outcome is nothing (std::monostate), a task such as moving the focus, or a
 * LoginRequest with both texts. The first test gives each row a form of its own; the second sends
 * several messages to one form, so each step builds on the one before.
 */
#include <gtest/gtest.h>

#include "core/login_form.hpp"

namespace client::core {
namespace {

using Request = AuthComponent::LoginRequest;

TEST(LoginForm, EachMessageSaysWhatHappens) {
  const struct {
    const char* name;
    AuthComponent before;
    LoginMessage message;
    AuthComponent::Outcome outcome;
  } cases[] = {
      {"user name edit", {}, login_message::UsernameChanged{" me "}, std::monostate{}},
      {"password edit", {}, login_message::PasswordChanged{"pw"}, std::monostate{}},
      {"Enter in the user name moves on",
       {},
       login_message::UsernameSubmitted{},
       Task::of(action::FocusNext{})},
      {"submit without a user name", {"", "pw"}, login_message::Submit{}, std::monostate{}},
      {"submit without a password", {"me", ""}, login_message::Submit{}, std::monostate{}},
      {"submit with both, untrimmed",
       {" me", "pw "},
       login_message::Submit{},
       Request{" me", "pw "}},
  };
  for (const auto& c : cases) {
    AuthComponent form = c.before;
    EXPECT_EQ(form.update(c.message), c.outcome) << c.name;
  }
}

TEST(LoginForm, EditsReplaceTheTextsAndSubmitKeepsThem) {
  // Both texts start as "old", so an edit that appended or did nothing would show.
  AuthComponent form{"old", "old"};
  form.update(login_message::UsernameChanged{"me"});
  form.update(login_message::PasswordChanged{""});
  EXPECT_EQ(form.username, "me");
  EXPECT_EQ(form.password, "");
  form.update(login_message::PasswordChanged{"pw"});
  form.update(login_message::Submit{});
  EXPECT_EQ(form.username, "me");
  EXPECT_EQ(form.password, "pw");
}

}  // namespace
}  // namespace client::core
