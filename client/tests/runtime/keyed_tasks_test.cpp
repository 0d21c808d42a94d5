#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keyed_tasks.hpp"

namespace client::runtime {
namespace {

// A starter that records what was started and stopped, in order, instead of running anything.
struct FakeStarter {
  std::vector<std::string> log;

  KeyedTasks<std::string>::Start start() {
    return [this](const std::string& key) {
      log.push_back("start " + key);
      return [this, key] { log.push_back("stop " + key); };
    };
  }
};

TEST(KeyedTasksTest, KeepsStartsAndStopsByKey) {
  struct Step {
    std::vector<std::string> wanted;
    std::vector<std::string> log;  // what this step starts and stops
  };
  const std::vector<Step> steps = {
      {{"keyboard"}, {"start keyboard"}},
      {{"keyboard"}, {}},                                        // asked for again: kept
      {{"first", "keyboard"}, {"start first"}},                  // a new key starts
      {{"first", "keyboard"}, {}},                               // the same token: kept
      {{"keyboard", "first"}, {}},                               // order does not matter
      {{"second", "keyboard"}, {"stop first", "start second"}},  // replaced: stopped first
      {{"keyboard", "keyboard"}, {"stop second"}},               // a key twice runs once
      {{}, {"stop keyboard"}},
  };
  FakeStarter starter;
  KeyedTasks<std::string> tasks(starter.start());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    starter.log.clear();
    tasks.reconcile(steps[i].wanted);
    EXPECT_EQ(starter.log, steps[i].log) << "step " << i;
    for (const auto& key : steps[i].wanted)
      EXPECT_TRUE(tasks.is_running(key)) << "step " << i << ": " << key;
  }
}

TEST(KeyedTasksTest, StopsWhatStillRunsWhenDestroyed) {
  FakeStarter starter;
  {
    KeyedTasks<std::string> tasks(starter.start());
    tasks.reconcile({"a", "b"});
    starter.log.clear();
  }
  EXPECT_EQ(starter.log, (std::vector<std::string>{"stop a", "stop b"}));
}

}  // namespace
}  // namespace client::runtime
