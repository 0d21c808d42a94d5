/*
 * Takes console lines from callers and writes them on one background thread, so callers do not
 * wait for the sink. Callers append under the mutex to runs of text, one run for consecutive lines
 * of the same stream. The writer swaps the whole list out and writes it with the mutex released.
 * The byte count ties the two sides together: it rises when a line is taken and falls after its
 * batch is written, which bounds the memory and tells a flush when it may return.
 */
#include "core/queued_console.hpp"

#include "core/exact_texts.hpp"

namespace client::core {

// The thread starts inside the initialiser list and uses the other members at once, so writer_
// must stay the last member declared.
QueuedConsole::QueuedConsole(Sink sink, std::size_t max_backlog)
    : sink_(std::move(sink)), max_backlog_(max_backlog), writer_([this] { write_all(); }) {}

QueuedConsole::~QueuedConsole() {
  {
    // Set under the mutex, so the writer cannot miss the change between testing its condition and
    // going to sleep.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void QueuedConsole::take(Stream stream, std::string_view line) {
  {
    const std::lock_guard lock(mutex_);
    // The line feed counts too: with a limit of 100 and 90 bytes waiting, a line of 9 bytes fits
    // exactly, and one of 10 is left out.
    if (backlog_ + line.size() + 1 > max_backlog_) {
      ++left_out_;
      ++left_out_unsaid_;
      return;
    }
    // The report goes in just before the next line that fits, so it stands where the gap is.
    if (left_out_unsaid_ > 0) {
      append(Stream::Err, exact::console_left_out_prefix + std::to_string(left_out_unsaid_) +
                              exact::console_left_out_suffix);
      left_out_unsaid_ = 0;
    }
    append(stream, line);
  }
  wake_.notify_one();
}

// With the lock held.
void QueuedConsole::append(Stream stream, std::string_view line) {
  if (waiting_.empty() || waiting_.back().stream != stream) waiting_.push_back({stream, {}});
  auto& text = waiting_.back().text;
  text.append(line);
  text.push_back('\n');
  backlog_ += line.size() + 1;
}

void QueuedConsole::write_all() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    // Stopping is looked at only when nothing waits, so lines taken before the end are still
    // written.
    if (waiting_.empty()) {
      if (stopping_) return;
      continue;
    }
    std::vector<Run> batch;
    batch.swap(waiting_);
    // The sink may be slow, so it runs without the mutex and callers can go on adding to the
    // emptied list.
    lock.unlock();
    std::size_t bytes = 0;
    for (const auto& run : batch) {
      sink_(run.stream, run.text);
      bytes += run.text.size();
    }
    lock.lock();
    // Subtracted only after the sink has returned, so flush does not take a batch still being
    // written for finished.
    backlog_ -= bytes;
    if (backlog_ == 0) written_.notify_all();
  }
}

void QueuedConsole::flush() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return backlog_ == 0; });
}

std::size_t QueuedConsole::backlog() const {
  const std::lock_guard lock(mutex_);
  return backlog_;
}

std::size_t QueuedConsole::left_out() const {
  const std::lock_guard lock(mutex_);
  return left_out_;
}

}  // namespace client::core
