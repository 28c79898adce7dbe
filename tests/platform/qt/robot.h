#pragma once
// Plays the user while a program runs its own loops: steps run from a Qt
// timer, so they act through the widgets inside whatever loop is running
// (the program's, a dialog's, a message box's). A step returns false to be
// tried again a moment later, when what it waits for has not appeared yet.

#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>

namespace pv::win::demo {

class Robot {
 public:
  using Step = std::function<bool()>;

  // `give_up` runs once if the steps are not done within `limit_ms`.
  Robot(int limit_ms, std::function<void(const std::string& stuck_at)> give_up)
      : limit_ms_(limit_ms), give_up_(std::move(give_up)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }

  void add(std::string name, Step step) { steps_.push_back({std::move(name), std::move(step)}); }
  void start() {
    clock_.start();
    timer_.start();
  }
  bool finished() const { return steps_.empty(); }

 private:
  struct Named {
    std::string name;
    Step step;
  };

  void tick() {
    if (steps_.empty()) {
      timer_.stop();
      return;
    }
    if (clock_.elapsed() > limit_ms_) {
      timer_.stop();
      give_up_(steps_.front().name);
      return;
    }
    // Steps only post input, so none of them runs inside another.
    if (steps_.front().step()) {
      steps_.pop_front();
    }
  }

  QTimer timer_;
  QElapsedTimer clock_;
  int limit_ms_;
  std::function<void(const std::string&)> give_up_;
  std::deque<Named> steps_;
};

}  // namespace pv::win::demo
