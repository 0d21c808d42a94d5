/*
 * Drives the client through update(), which takes the state and one message, changes the state in
 * place and returns the Task its caller has to run. State::create supplies the first state and
 * task, and subscriptions() derives from a state which sources of events should be running.
 * Packets leave through the sender held in the state, while focus moves, logins and exits come
 * back as tasks. Within a test the steps build on each other, because they share the fixture's
 * state.
 */
#include "core/update.hpp"
#include "core/subscriptions.hpp"
#include "support/environment.hpp"
#include "support/state_fixture.hpp"

namespace client::core {
namespace {

using protocol::ClientPacket;
using testing::channel;

class Update : public testing::StateTest {};

// The tested function fills a vector that the caller supplies. This wrapper starts from an empty
// one and returns it, so that a result can be compared as a value; core:: names the two-argument
// function outside this unnamed namespace.
std::vector<Subscription> subscriptions(const State& state) {
  std::vector<Subscription> wanted;
  core::subscriptions(state, wanted);
  return wanted;
}

TEST(StartUp, TokenDecidesTheFocusTask) {
  auto [without, focus] = State::create(std::nullopt);
  EXPECT_FALSE(without.token);
  EXPECT_EQ(without.screen, Screen::Login);
  EXPECT_EQ(focus, Task::of(action::Focus{"login_username_field"}));
  EXPECT_EQ(without.current_channel, 0);
  EXPECT_FALSE(without.sender);
  EXPECT_TRUE(without.channels.empty() && without.members.empty() && without.images.empty());
  EXPECT_FALSE(without.modal);

  // An empty token still counts as a token: it is kept, and no focus on the login form is asked
  // for.
  for (const char* token : {"abc", ""}) {
    auto [with, none] = State::create(std::string(token));
    EXPECT_EQ(with.token, token);
    EXPECT_EQ(with.screen, Screen::Login);  // the server's LoginSuccess moves on
    EXPECT_TRUE(none.empty());
  }
}

TEST_F(Update, ChatInputEditsAndSends) {
  connect();
  state.current_channel = 4;
  EXPECT_TRUE(update(state, msg::UpdateMessage{" hi "}).empty());
  EXPECT_EQ(state.current_message, " hi ");
  EXPECT_TRUE(update(state, msg::SendMessage{}).empty());
  EXPECT_EQ(state.current_message, "");
  // Each UpdateMessage carries the whole text of the input and replaces what was there, so "x"
  // followed by "" leaves it empty.
  update(state, msg::UpdateMessage{"x"});
  update(state, msg::UpdateMessage{""});
  EXPECT_EQ(state.current_message, "");
  // One packet for all the steps: edits alone send nothing.
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{protocol::client::Message{4, " hi "}}));
}

TEST_F(Update, ChannelMessagesNavigate) {
  connect();
  state.channels = {channel(1), channel(2), channel(3)};
  update(state, msg::SwitchChannel{3});
  EXPECT_EQ(state.current_channel, 3);
  // From 3, the last channel, next wraps to 1, and previous then wraps back to 3.
  update(state, msg::NextChannel{});
  EXPECT_EQ(state.current_channel, 1);
  update(state, msg::PreviousChannel{});
  EXPECT_EQ(state.current_channel, 3);
}

TEST_F(Update, FocusMessagesBecomeFocusTasks) {
  EXPECT_EQ(update(state, msg::FocusNext{}), Task::of(action::FocusNext{}));
  EXPECT_EQ(update(state, msg::FocusPrevious{}), Task::of(action::FocusPrevious{}));
}

TEST_F(Update, LoginFormFlow) {
  EXPECT_TRUE(update(state, msg::AuthMessage{login_message::UsernameChanged{"me"}}).empty());
  // Submitting the username moves on to the next field and does not try to log in.
  EXPECT_EQ(update(state, msg::AuthMessage{login_message::UsernameSubmitted{}}),
            Task::of(action::FocusNext{}));
  EXPECT_TRUE(update(state, msg::AuthMessage{login_message::Submit{}}).empty());  // no password
  EXPECT_EQ(state.screen, Screen::Login);
  update(state, msg::AuthMessage{login_message::PasswordChanged{" pw "}});
  // The password goes out with its spaces, exactly as typed.
  EXPECT_EQ(update(state, msg::AuthMessage{login_message::Submit{}}),
            Task::of(action::Login{"me", " pw "}));
  EXPECT_EQ(state.screen, Screen::Waiting);

  update(state, msg::LoginResult{LoginFailure{"nope"}});
  EXPECT_EQ(state.screen, Screen::Login);
  EXPECT_EQ(state.auth.username, "me");  // the form keeps both texts
  EXPECT_EQ(state.auth.password, " pw ");
  EXPECT_FALSE(state.token);
}

TEST_F(Update, LoginTokenReplacesTheTokenAndShowsTheChat) {
  state.token = "from-env";
  // The connection is keyed by the token, so replacing the token also changes which connection
  // subscriptions() asks for.
  update(state, msg::LoginResult{LoginToken{"fresh"}});
  EXPECT_EQ(state.token, "fresh");
  EXPECT_EQ(state.screen, Screen::Chat);
}

// Where the keyboard focus goes after each step the user takes between screens: keys typed
// next reach the input the new screen is for; a step that keeps the screen leaves it alone.
TEST_F(Update, FocusFollowsTheUserAcrossScreens) {
  const Task chat_input = Task::of(action::Focus{.id = "chat_field"});
  // Used from both Login and Chat: the same event moves the focus when it changes the screen and
  // leaves it alone when the chat is already showing.
  const msg::ConnMessage login_success{
      conn_event::Packet{protocol::server::LoginSuccess{{1, "me", false}}}};
  // The table is not const, unlike the others, because each message is moved out of its row into
  // update().
  struct Case {
    const char* step;
    Screen screen;
    bool dialog_open;
    bool connected;
    Message message;
    Task task;
  } cases[] = {
      {"signed in", Screen::Waiting, false, false, msg::LoginResult{LoginToken{"t"}}, chat_input},
      {"token confirmed", Screen::Login, false, true, login_success, chat_input},
      {"confirmed on the chat", Screen::Chat, false, true, login_success, {}},
      {"signed in on the chat", Screen::Chat, false, true, msg::LoginResult{LoginToken{"t"}}, {}},
      {"sign-in failed", Screen::Waiting, false, false, msg::LoginResult{LoginFailure{"no"}},
       Task::of(action::Focus{.id = "login_password_field", .select_all = true})},
      {"dialog opened", Screen::Chat, false, true, msg::OpenModal{},
       Task::of(action::Focus{.id = "channel_name_field"})},
      {"dialog cancelled", Screen::Chat, true, true,
       msg::ModalMessage{create_channel_modal::Cancel{}}, chat_input},
      {"channel created", Screen::Chat, true, true,
       msg::ModalMessage{create_channel_modal::Create{}}, chat_input},
      {"create while offline",
       Screen::Chat,
       true,
       false,
       msg::ModalMessage{create_channel_modal::Create{}},
       {}},
      {"name typed",
       Screen::Chat,
       true,
       true,
       msg::ModalMessage{create_channel_modal::ChannelNameChanged{"x"}},
       {}},
      {"channel by keys", Screen::Chat, false, true, msg::NextChannel{}, {}},
  };
  for (auto& c : cases) {
    // Starts each case from a default state. The assignment also drops the console and any sender
    // of the case before, so both have to be set again after it.
    state = State();
    state.console = &recorder;
    state.screen = c.screen;
    // The dialog opens with an empty name, and the "channel created" case shows that Create
    // accepts it. Without a sender Create keeps the dialog open and returns no task, so the focus
    // stays where it is.
    if (c.dialog_open) state.modal = CreateChannelModal{};
    if (c.connected) connect();
    // Gives NextChannel somewhere to go: from 1 to 2, which changes the channel but not the screen
    // and so must not move the focus.
    state.channels = {channel(1), channel(2)};
    state.current_channel = 1;
    EXPECT_EQ(update(state, std::move(c.message)), c.task) << c.step;
  }
}

TEST_F(Update, DialogOpensEditsCancelsAndCreates) {
  update(state, msg::ModalMessage{create_channel_modal::ChannelNameChanged{"ignored"}});
  EXPECT_FALSE(state.modal);  // no dialog open: dropped

  update(state, msg::OpenModal{});
  update(state, msg::ModalMessage{create_channel_modal::ChannelNameChanged{" new "}});
  update(state, msg::ModalMessage{create_channel_modal::Create{}});  // not connected: stays open
  ASSERT_TRUE(state.modal);
  EXPECT_EQ(state.modal->name, " new ");

  update(state, msg::OpenModal{});  // reopening starts empty
  EXPECT_EQ(state.modal->name, "");
  update(state, msg::ModalMessage{create_channel_modal::Cancel{}});
  EXPECT_FALSE(state.modal);

  connect();
  update(state, msg::OpenModal{});
  update(state, msg::ModalMessage{create_channel_modal::ChannelNameChanged{" new "}});
  update(state, msg::ModalMessage{create_channel_modal::Create{}});
  EXPECT_FALSE(state.modal);
  // One packet only: the Create made while offline is not sent later, once a sender exists. The
  // name keeps its spaces.
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{protocol::client::CreateChannel{" new ", false}}));

  // The sender is still set, but its queue is closed. That differs from having no sender, where
  // the dialog stays open.
  disconnect_receiver();  // a lost request still closes the dialog, silently
  update(state, msg::OpenModal{});
  update(state, msg::ModalMessage{create_channel_modal::Create{}});
  EXPECT_FALSE(state.modal);
}

TEST_F(Update, ImageResultsFillAndReplaceTheCache) {
  // Null bytes mean that the download failed. Nothing is stored, so the address still counts as
  // uncached and a later message naming it asks for it again.
  update(state, msg::ImageFetched{"u", nullptr});
  EXPECT_FALSE(state.images.contains("u"));
  update(state, msg::ImageFetched{"u", testing::image_of("first").bytes});
  // A copy, because the next result replaces the entry in the map and the old id is still needed
  // for the comparison.
  const auto first = state.images.at("u");
  update(state, msg::ImageFetched{"u", testing::image_of("second").bytes});
  EXPECT_EQ(*state.images.at("u").bytes, "second");
  EXPECT_NE(state.images.at("u").id(), first.id());
}

TEST_F(Update, ConnectionIsAskedForWhileATokenIsHeldKeyedByIt) {
  using subscription::Connection;
  using subscription::Keyboard;
  EXPECT_EQ(subscriptions(state), std::vector<Subscription>{Keyboard{}});
  // An empty token is enough to ask for a connection; what counts is that a token is held, not
  // what it contains.
  update(state, msg::LoginResult{LoginToken{""}});
  EXPECT_EQ(subscriptions(state), (std::vector<Subscription>{Connection{""}, Keyboard{}}));
  update(state, msg::LoginResult{LoginToken{"next"}});
  // Connection{"next"} is a different value from Connection{""}, so a new token asks for another
  // connection. The vectors compare in order, with the connection ahead of the keyboard.
  EXPECT_EQ(subscriptions(state), (std::vector<Subscription>{Connection{"next"}, Keyboard{}}));
}

TEST_F(Update, ConnectionEventsReturnTheirTask) {
  auto [sender, receiver] = make_packet_queue();
  EXPECT_TRUE(update(state, msg::ConnMessage{conn_event::SenderReady{sender}}).empty());
  EXPECT_TRUE(state.sender);
  capture();
  EXPECT_EQ(update(state, msg::ConnMessage{conn_event::Closed{exit_type::SocketClosed{}}}),
            Task::of(action::Exit{0}));
  EXPECT_EQ(captured().out, "exiting with reason: SocketClosed\n");
  EXPECT_EQ(update(state, msg::ConnMessage{conn_event::Closed{exit_type::UndefinedError{"x"}}}),
            Task::of(action::Exit{3}));
}

}  // namespace
}  // namespace client::core
