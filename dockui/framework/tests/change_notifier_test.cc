/*
 * Checks which listeners are called, in what order and how often, when a notifier's listeners
 * change during a pass, are added twice, are disposed of or throw. Listeners made by the fixture
 * append their name to one shared log, which the tests compare after a pass. The fixture also
 * takes over the framework's error callback and stores what it receives, so a failing listener
 * shows up as a report. The list's membership answers and the value notifier's text form are
 * checked directly.
 */
#include "dockui/framework/change_notifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/error_report.h"
#include "platform/toolkit/runtime/isolate.h"

namespace ferrane {
namespace {

class ChangeNotifierTest : public ::testing::Test {
 protected:
  ChangeNotifierTest() {
    // Members are initialized before this body runs, so the isolate and the report list exist once
    // the callback can fire. It captures this fixture, and the next test's fixture installs its
    // own.
    SkeinError::setOnError([this](const SkeinErrorDetails& details) { reports_.push_back(details); });
  }
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<SkeinErrorDetails> reports_;
  std::vector<std::string> calls_;
  // The lambda copies the name, so the listener does not depend on the caller's string. A test
  // that removes a listener later must keep the returned reference.
  ListenerRef record(const std::string& name) {
    return MakeListener([this, name] { calls_.push_back(name); });
  }
};

TEST_F(ChangeNotifierTest, ChangesDuringAPassFollowTheSnapshotAndRemovalRules) {
  ChangeNotifier notifier;
  ListenerRef c = record("c");
  ListenerRef added = record("added");
  // Runs first in the pass and changes the list while it is being walked. Removing c takes effect
  // at once, so c is skipped; the new listener is not in the snapshot and waits for the next pass.
  // That gives a, b, d.
  ListenerRef a = MakeListener([&] {
    calls_.push_back("a");
    notifier.removeListener(c);
    notifier.addListener(added);
  });
  notifier.addListener(a);
  notifier.addListener(record("b"));
  notifier.addListener(c);
  notifier.addListener(record("d"));  // four entries: the lookup set answers
  notifier.notifyListeners();
  EXPECT_EQ(calls_, (std::vector<std::string>{"a", "b", "d"}));
  calls_.clear();
  // With a gone, the second pass changes nothing while it runs and reaches the listener added
  // during the first.
  notifier.removeListener(a);
  notifier.notifyListeners();
  EXPECT_EQ(calls_, (std::vector<std::string>{"b", "d", "added"}));
}

TEST_F(ChangeNotifierTest, AListenerAddedTwiceIsCalledTwiceUntilRemovedOnce) {
  ChangeNotifier notifier;
  ListenerRef twice = record("twice");
  notifier.addListener(twice);
  notifier.addListener(twice);
  notifier.notifyListeners();
  EXPECT_EQ(calls_.size(), 2u);
  // Takes out one of the two equal entries, so the count per pass drops from 2 to 1.
  notifier.removeListener(twice);
  calls_.clear();
  notifier.notifyListeners();
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(ChangeNotifierTest, TheObserverListAnswersMembershipAcrossItsLookupThreshold) {
  ObserverList list;
  ListenerRef x = record("x"), y = record("y"), z = record("z"), w = record("w");
  list.add(x);
  list.add(y);
  EXPECT_TRUE(list.contains(y));
  list.add(z);
  EXPECT_TRUE(list.contains(z));  // 3 entries: from the rebuilt set
  EXPECT_FALSE(list.contains(w));
  // Leaves x and y; adding w makes three entries again, so the answers below come from the set. A
  // stale set would still hold z and lack w.
  EXPECT_TRUE(list.remove(z));
  list.add(w);
  EXPECT_FALSE(list.contains(z));  // the set was rebuilt after the change
  EXPECT_TRUE(list.contains(w));
  EXPECT_FALSE(list.remove(z));
}

TEST_F(ChangeNotifierTest, AValueNotifierTellsOnlyRealChangesAndShowsItsValue) {
  ValueNotifier<int> count(1);
  count.addListener(record("changed"));
  // Equal to the current value 1, so no listener is called.
  count.setValue(1);
  EXPECT_TRUE(calls_.empty());
  count.setValue(2);
  EXPECT_EQ(calls_.size(), 1u);
  std::string text = count.toString();
  // The five hexadecimal digits vary, so only the length is compared here: 19 characters up to the
  // #, 5 digits and 3 for "(2)", 27 in all.
  ASSERT_EQ(text.size(), std::string("ValueNotifier<int>#00000(2)").size()) << text;
  EXPECT_EQ(text.substr(0, 19), "ValueNotifier<int>#");
  EXPECT_EQ(text.substr(24), "(2)");
  EXPECT_EQ(text.substr(19, 5).find_first_not_of("0123456789abcdef"), std::string::npos);
  ValueNotifier<std::optional<std::string>> name(std::nullopt);
  EXPECT_EQ(name.toString().substr(name.toString().size() - 6), "(null)");
}

TEST_F(ChangeNotifierTest, ADisposedNotifierIsSilentAndRefusesListeners) {
  ChangeNotifier notifier;
  ListenerRef l = record("l");
  notifier.addListener(l);
  notifier.dispose();
  // Notifying after disposal is a silent no-op, while adding or removing a listener throws.
  notifier.notifyListeners();
  EXPECT_TRUE(calls_.empty());
  EXPECT_THROW(notifier.addListener(l), toolkit::UsageError);
  EXPECT_THROW(notifier.removeListener(l), toolkit::UsageError);
}

TEST_F(ChangeNotifierTest, AFailingListenerIsReportedAndThePassGoesOn) {
  ValueNotifier<int> count(0);
  count.addListener(MakeListener([] { throw toolkit::StateError("listener broke"); }));
  count.addListener(record("after"));
  count.setValue(5);
  EXPECT_EQ(calls_, std::vector<std::string>{"after"});
  ASSERT_EQ(reports_.size(), 1u);
  const SkeinErrorDetails& report = reports_[0];
  EXPECT_EQ(report.library(), "foundation library");
  EXPECT_EQ(report.context(), "while dispatching notifications for ValueNotifier<int>");
  EXPECT_EQ(report.exceptionAsString(), "StateError: listener broke");
  ASSERT_TRUE(report.stack().has_value());
  std::string collected;
  // The collector runs only now, after the value became 5, and writes its text into the string it
  // is given.
  report.informationCollector()(collected);
  EXPECT_EQ(collected, "The ValueNotifier<int> sending notification was:\n  " + count.toString() + "\n");
  EXPECT_FALSE(report.silent());
}

}  // namespace
}  // namespace ferrane
