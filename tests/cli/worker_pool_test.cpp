#include "cli/worker_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pv::cli {
namespace {

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct Planned {
  std::string name;
  std::string key;
  int sleep_ms = 0;
  int exit_status = 0;
  int kill_signal = 0;     // the worker ends itself by this signal
  int settled_value = -1;  // ends in the parent with this value
};

struct Ended {
  std::string name;
  JobEnd end;
  size_t pulled;  // jobs the pool had asked for when this one came back
};

// Workers that sleep, then reply with when they ran ("start end" in the
// monotonic clock's nanoseconds, shared by every process).
class PlannedWork final : public PoolWork {
 public:
  explicit PlannedWork(std::vector<Planned> plan) : plan_(std::move(plan)) {}

  bool next(PoolJob& job) override {
    if (pulled_ == plan_.size()) return false;
    const Planned& p = plan_[pulled_++];
    job.name = p.name;
    job.key = p.key;
    return true;
  }
  bool settle(const PoolJob& job, JobEnd& end) override {
    const Planned& p = find(job.name);
    if (p.settled_value < 0) return false;
    end.value = p.settled_value;
    end.reply = "parent";
    return true;
  }
  int run(const PoolJob& job, std::string& reply) override {
    const Planned& p = find(job.name);
    const int64_t start = now_ns();
    usleep(static_cast<useconds_t>(p.sleep_ms) * 1000);
    if (p.kill_signal != 0) raise(p.kill_signal);
    reply = std::to_string(start) + " " + std::to_string(now_ns());
    return p.exit_status;
  }
  void finished(const PoolJob& job, const JobEnd& end) override {
    ended.push_back({job.name, end, pulled_});
  }
  void interrupted() override { ADD_FAILURE() << "no signal was sent"; }

  std::vector<Ended> ended;

 private:
  const Planned& find(const std::string& name) const {
    for (const Planned& p : plan_) {
      if (p.name == name) return p;
    }
    std::abort();
  }

  std::vector<Planned> plan_;
  size_t pulled_ = 0;
};

struct Span {
  int64_t start;
  int64_t end;
};

Span span_of(const Ended& e) {
  Span s{};
  EXPECT_EQ(std::sscanf(e.end.reply.c_str(), "%ld %ld", &s.start, &s.end), 2) << e.name;
  return s;
}

std::vector<std::string> names_of(const std::vector<Ended>& ended) {
  std::vector<std::string> names;
  for (const Ended& e : ended)
    names.push_back(e.name);
  return names;
}

TEST(WorkerPoolTest, TwoSourcesOfOneTargetNeverRunAtOnce) {
  PlannedWork work({{"dog.gif", "/p/dog.jpg", 300},
                    {"CAT.GIF", "/p/CAT.jpg", 300},
                    {"CAT.TGA", "/p/CAT.jpg", 300}});
  run_pool(work, 3);
  ASSERT_EQ(names_of(work.ended), (std::vector<std::string>{"dog.gif", "CAT.GIF", "CAT.TGA"}));
  for (const Ended& e : work.ended) {
    EXPECT_EQ(e.end.kind, JobEndKind::Exited) << e.name;
    EXPECT_EQ(e.end.value, 0) << e.name;
  }
  const Span dog = span_of(work.ended[0]);
  const Span gif = span_of(work.ended[1]);
  const Span tga = span_of(work.ended[2]);
  // Jobs of different targets do run side by side...
  EXPECT_LT(gif.start, dog.end);
  EXPECT_LT(dog.start, gif.end);
  // ...but the second source of CAT.jpg starts only once the first has ended.
  EXPECT_GE(tga.start, gif.end);
}

TEST(WorkerPoolTest, EndsComeBackInListOrderWithHowEachJobEnded) {
  struct Expected {
    JobEndKind kind;
    int value;
  };
  const std::vector<Planned> plan = {
      {"slow", "k1", 250},           {"fails", "k2", 0, 4}, {"killed", "k3", 0, 0, SIGKILL},
      {"settled", "k4", 0, 0, 0, 7}, {"quick", "", 0},
  };
  const std::vector<Expected> expected = {{JobEndKind::Exited, 0},
                                          {JobEndKind::Exited, 4},
                                          {JobEndKind::Signaled, SIGKILL},
                                          {JobEndKind::Settled, 7},
                                          {JobEndKind::Exited, 0}};
  PlannedWork work(plan);
  run_pool(work, 2);
  ASSERT_EQ(work.ended.size(), plan.size());
  for (size_t k = 0; k < plan.size(); ++k) {
    const Ended& e = work.ended[k];
    SCOPED_TRACE(plan[k].name);
    EXPECT_EQ(e.name, plan[k].name);
    EXPECT_EQ(e.end.kind, expected[k].kind);
    EXPECT_EQ(e.end.value, expected[k].value);
    EXPECT_FALSE(e.end.interrupted);
  }
  EXPECT_GE(work.ended[0].end.milliseconds, 250);
  EXPECT_EQ(work.ended[2].end.reply, "");  // killed before it could reply
  EXPECT_EQ(work.ended[3].end.reply, "parent");
  // The quick jobs ended long before the slow one that comes first.
  EXPECT_LT(span_of(work.ended[4]).end, span_of(work.ended[0]).end);
}

TEST(WorkerPoolTest, TheListIsReadOnlyAsJobsBecomeDue) {
  std::vector<Planned> plan;
  for (int k = 0; k < 12; ++k)
    plan.push_back({"job" + std::to_string(k), "key" + std::to_string(k), 5});
  for (int k = 0; k < 12; ++k)
    plan.push_back({"settled" + std::to_string(k), "", 0, 0, 0, 0});
  PlannedWork work(plan);
  run_pool(work, 1);
  ASSERT_EQ(work.ended.size(), plan.size());
  for (size_t k = 0; k < work.ended.size(); ++k) {
    // At most the job that came back and the one started after it.
    EXPECT_LE(work.ended[k].pulled, k + 2) << work.ended[k].name;
  }
}

}  // namespace
}  // namespace pv::cli
