#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "program.hpp"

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
            [this](int m) {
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
        .subscriptions = [this] { return wanted; },
        .start_subscription =
            [this](const std::string& key) {
              log.push_back("start " + key);
              return [this, key] { log.push_back("stop " + key); };
            },
    };
  }

  // 1 asks for 2 and 3 to follow; the others ask for nothing.
  static std::vector<int> actions_for(int m) {
    if (m == 1) return {2, 3};
    return {};
  }

  std::vector<std::string> log;
  std::vector<int> applied;
  std::vector<std::string> wanted;
  TestProgram program{hooks()};
};

TEST_F(ProgramTest, AMessageDispatchedWhileOneIsAppliedWaitsItsTurn) {
  program.dispatch(1);
  EXPECT_EQ(applied, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log, (std::vector<std::string>{"update 1", "render", "perform 2", "perform 3",
                                           "update 2", "render", "update 3", "render"}));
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
      EXPECT_TRUE(program.is_subscribed(key)) << "step " << i << ": " << key;
  }
}

TEST_F(ProgramTest, StopEndsEverySubscription) {
  wanted = {"keys", "token a"};
  program.start({});
  log.clear();
  program.stop();
  EXPECT_EQ(log, (std::vector<std::string>{"stop keys", "stop token a"}));
  EXPECT_FALSE(program.is_subscribed("keys"));
}

TEST_F(ProgramTest, WorkPostedFromOtherThreadsIsAppliedOnTheGuiThreadInOrder) {
  int argc = 1;
  char name[] = "program_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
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
  QCoreApplication::processEvents();
  ASSERT_EQ(applied.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(applied[i], 10 + i);
  EXPECT_EQ(std::count(threads.begin(), threads.end(), gui), count);
}

}  // namespace
}  // namespace client::runtime
