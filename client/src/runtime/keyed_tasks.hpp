#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace client::runtime {

// Long-running tasks identified by a key (subscriptions). Each reconcile names the keys wanted
// now: a task whose key is wanted again keeps running untouched, one whose key is gone is
// stopped, and a new key is started. Keys need only ==: there are a handful at most.
template <class Key>
class KeyedTasks {
 public:
  using Stop = std::function<void()>;
  // Starts the task for a key and returns how to stop it.
  using Start = std::function<Stop(const Key&)>;

  explicit KeyedTasks(Start start) : start_(std::move(start)) {}
  ~KeyedTasks() { reconcile({}); }
  KeyedTasks(const KeyedTasks&) = delete;
  KeyedTasks& operator=(const KeyedTasks&) = delete;

  void reconcile(const std::vector<Key>& wanted) {
    // Stop before starting: a replaced task lets go of what it holds before its successor runs.
    for (auto it = running_.begin(); it != running_.end();) {
      if (contains(wanted, it->first)) {
        ++it;
        continue;
      }
      Stop stop = std::move(it->second);
      it = running_.erase(it);
      if (stop) stop();
    }
    for (const Key& key : wanted) {
      if (is_running(key)) continue;
      running_.emplace_back(key, start_(key));
    }
  }

  bool is_running(const Key& key) const {
    return std::any_of(running_.begin(), running_.end(),
                       [&](const auto& entry) { return entry.first == key; });
  }

 private:
  static bool contains(const std::vector<Key>& keys, const Key& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  }

  Start start_;
  std::vector<std::pair<Key, Stop>> running_;
};

}  // namespace client::runtime
