/*
 * Exercises a registry that keeps one slot for each type: manage puts a value in, get and find
 * look it up by type, and with runs a callback on it. Calling seal marks the start: before it, a
 * second value of one type ends the process, after it the first value stays.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/state_registry.h"

namespace orvane::shell {
namespace {

struct Counter {
  int value = 0;
};
struct Label {
  std::string text;
};

TEST(StateRegistry, HoldsOneSlotPerType) {
  StateRegistry registry;
  registry.manage(Counter{1});
  registry.manage(Label{"a"});
  EXPECT_EQ(registry.get<Counter>().with([](Counter& c) { return c.value; }), 1);
  EXPECT_EQ(registry.get<Label>().with([](Label& l) { return l.text; }), "a");
  EXPECT_EQ(registry.find<double>(), nullptr);
}

TEST(StateRegistryDeathTest, ASecondSlotOfOneTypeBeforeStartIsAFault) {
  EXPECT_DEATH(
      {
        StateRegistry registry;
        registry.manage(Counter{1});
        registry.manage(Counter{2});
      },
      "managed twice");
}

TEST(StateRegistryDeathTest, ATypeNeverManagedIsAFault) {
  EXPECT_DEATH(
      {
        StateRegistry registry;
        registry.get<Counter>();
      },
      "never managed");
}

TEST(StateRegistry, AfterStartASecondRegistrationKeepsTheExistingSlot) {
  StateRegistry registry;
  registry.manage(Counter{1});
  registry.seal();
  // Counter already has a slot, so this value is dropped and the read below still gives 1. Label
  // has none yet, so the next call adds it even after seal.
  registry.manage(Counter{2});
  registry.manage(Label{"late"});
  EXPECT_EQ(registry.get<Counter>().with([](Counter& c) { return c.value; }), 1);
  EXPECT_EQ(registry.get<Label>().with([](Label& l) { return l.text; }), "late");
}

TEST(StateRegistry, EachSlotIsGuardedAcrossThreads) {
  StateRegistry registry;
  registry.manage(Counter{});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // The addition happens inside with, so 8 threads of 10000 steps must reach 80000; a lost
      // update would leave the sum lower.
      for (int i = 0; i < 10000; ++i) registry.get<Counter>().with([](Counter& c) { ++c.value; });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(registry.get<Counter>().with([](Counter& c) { return c.value; }), 80000);
}

}  // namespace
}  // namespace orvane::shell
