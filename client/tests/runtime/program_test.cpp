#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "runtime/program.hpp"
#include "support/runtime_probes.hpp"

namespace client::runtime {
namespace {

// A model of a few lines: messages are numbers, an action is a number to dispatch back, and
// the subscription keys are what the hooks are told to ask for. Every hook call is logged.
class ProgramTest : public ::testing::Test {
 protected:
  using TestProgram = Program<int, int, std::string>;

  TestProgram::Hooks hooks() {
    return {
        .update =
            [this](int&& m) {
              log.push_back("update " + std::to_string(m));
              applied.push_back(m);
              return actions_for(m);
            },
        .render = [this] { log.push_back("render"); },
        .perform =
            [this](int action) {
              log.push_back("perform " + std::to_string(action));
              program.dispatch(action);  // re-entrant: must wait for the current message
            },
        .subscriptions = [this](std::vector<std::string>& keys) { keys = wanted; },
        .start_subscription =
            [this](const std::string& key) {
              log.push_back("start " + key);
              return [this, key] { log.push_back("stop " + key); };
            },
        .reads_view = [this](int action) { return action == view_reader; },
    };
  }

  // Posted work (the render among it) runs when an event loop turns: one application for all
  // the tests of this process.
  static void turn_event_loop() {
    static int argc = 1;
    static char name[] = "program_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QCoreApplication::processEvents();
  }
  long renders() const { return std::count(log.begin(), log.end(), "render"); }

  // 1 asks for 2 and 3 to follow; the others ask for nothing.
  static std::vector<int> actions_for(int m) {
    if (m == 1) return {2, 3};
    return {};
  }

  std::vector<std::string> log;
  std::vector<int> applied;
  std::vector<std::string> wanted;
  int view_reader = -1;  // the action that reads the view
  TestProgram program{hooks(), std::chrono::milliseconds{0}};
};

TEST_F(ProgramTest, AMessageDispatchedWhileOneIsAppliedWaitsItsTurn) {
  program.dispatch(1);
  EXPECT_EQ(applied, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log, (std::vector<std::string>{"update 1", "perform 2", "perform 3", "update 2",
                                           "update 3"}));
}

// A burst renders once, after its last message, when the event loop turns; nothing is left
// unrendered.
TEST_F(ProgramTest, ABurstRendersOnceAfterItsLastMessage) {
  for (int m = 4; m < 100; ++m)
    program.dispatch(m);
  EXPECT_EQ(renders(), 0);
  turn_event_loop();
  EXPECT_EQ(renders(), 1);
  EXPECT_EQ(log.back(), "render");
  turn_event_loop();
  EXPECT_EQ(renders(), 1);  // nothing changed since
  program.dispatch(100);
  turn_event_loop();
  EXPECT_EQ(renders(), 2);
}

// Renders come at most once per frame: a burst soon after a render waits for the frame's end.
TEST_F(ProgramTest, AtMostOneRenderPerFrame) {
  TestProgram framed{hooks(), std::chrono::seconds{10}};
  framed.dispatch(4);
  turn_event_loop();
  EXPECT_EQ(renders(), 1);  // the first: at once
  framed.dispatch(5);
  turn_event_loop();
  EXPECT_EQ(renders(), 1);  // within the frame: later
}

// An action that works on the view (a focus move) finds it showing the state its message made,
// not an older one.
TEST_F(ProgramTest, AnActionThatReadsTheViewSeesTheStateItCameFrom) {
  view_reader = 3;
  program.dispatch(1);
  EXPECT_EQ(log, (std::vector<std::string>{"update 1", "render", "perform 2", "perform 3",
                                           "update 2", "update 3"}));
}

// Logs the events it receives: a stand-in for the widget that user input is aimed at.
class Receiver : public QObject {
 public:
  explicit Receiver(std::vector<std::string>& log) : log_(log) {}
  bool event(QEvent* e) override {
    log_.push_back("event " + std::to_string(e->type()));
    return true;
  }

 private:
  std::vector<std::string>& log_;
};

// User input that arrives while the view is behind the model has the view brought in line
// before it is delivered, so no widget reacts from an older state; other events, and input
// while the view is in line, render nothing.
TEST_F(ProgramTest, UserInputWhileTheViewIsBehindRendersFirst) {
  turn_event_loop();  // the application whose filters the program joins
  TestProgram gated{hooks(), std::chrono::milliseconds{0}};
  Receiver receiver(log);
  const auto key = std::to_string(QEvent::KeyPress);
  gated.dispatch(5);
  QEvent press(QEvent::KeyPress);  // the gate looks at the type alone (a QKeyEvent would need a
                                   // GUI application)
  QCoreApplication::sendEvent(&receiver, &press);
  QEvent other(QEvent::User);
  gated.dispatch(6);
  QCoreApplication::sendEvent(&receiver, &other);
  QCoreApplication::sendEvent(&receiver, &press);
  QCoreApplication::sendEvent(&receiver, &press);  // in line by now: no render
  EXPECT_EQ(log, (std::vector<std::string>{"update 5", "render", "event " + key, "update 6",
                                           "event " + std::to_string(QEvent::User), "render",
                                           "event " + key, "event " + key}));
  turn_event_loop();  // the renders posted for 5 and 6 find nothing left to do
  EXPECT_EQ(renders(), 2);
}

TEST_F(ProgramTest, StartShowsTheFirstViewBeforeTheStartUpActionsAndThenSubscribes) {
  wanted = {"keys"};
  program.start({});
  EXPECT_EQ(log, (std::vector<std::string>{"render", "start keys"}));
}

TEST_F(ProgramTest, SubscriptionsFollowTheModelAfterEveryMessage) {
  struct Step {
    std::vector<std::string> wanted;  // what the model asks for after the message
    std::vector<std::string> log;     // what the message's update starts and stops
  };
  const std::vector<Step> steps = {
      {{"keys"}, {"start keys"}},
      {{"keys", "token a"}, {"start token a"}},
      {{"keys", "token a"}, {}},  // unchanged: the running task is left alone
      {{"keys", "token b"}, {"stop token a", "start token b"}},
      {{}, {"stop keys", "stop token b"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    wanted = steps[i].wanted;
    log.clear();
    program.dispatch(0);
    std::vector<std::string> subscription_log;
    for (const auto& line : log)
      if (line.starts_with("start") || line.starts_with("stop")) subscription_log.push_back(line);
    EXPECT_EQ(subscription_log, steps[i].log) << "step " << i;
    for (const auto& key : steps[i].wanted)
      EXPECT_TRUE(ProgramProbe::is_subscribed(program, key)) << "step " << i << ": " << key;
  }
}

TEST_F(ProgramTest, StopEndsEverySubscription) {
  wanted = {"keys", "token a"};
  program.start({});
  log.clear();
  program.stop();
  EXPECT_EQ(log, (std::vector<std::string>{"stop keys", "stop token a"}));
  EXPECT_FALSE(ProgramProbe::is_subscribed(program, "keys"));
}

TEST_F(ProgramTest, WorkPostedFromOtherThreadsIsAppliedOnTheGuiThreadInOrder) {
  turn_event_loop();
  const auto gui = std::this_thread::get_id();
  std::vector<std::thread::id> threads;
  constexpr int count = 200;
  std::thread worker([&] {
    for (int i = 10; i < 10 + count; ++i) {
      program.post([&, i] {
        threads.push_back(std::this_thread::get_id());
        program.dispatch(i);
      });
    }
  });
  worker.join();
  turn_event_loop();
  ASSERT_EQ(applied.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(applied[i], 10 + i);
  EXPECT_EQ(std::count(threads.begin(), threads.end(), gui), count);
}

}  // namespace
}  // namespace client::runtime
