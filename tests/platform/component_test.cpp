/*
 * Checks that destroying an owner destroys the components it owns, that deleting an owned
 * component early unlinks it and tells its owner, and that registering the same watcher twice
 * brings one removal notice. A probe logs its name into a list shared by every test when it is
 * destroyed, and logs each removal notice it receives.
 */
#include "platform/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by every test in the process, so each test clears it before creating probes.
std::vector<std::string> destroyed;

class probe : public platform::component {
public:
    probe(component* owner, std::string n) : component(owner) { set_name(std::move(n)); }
    // This body runs before the base destructor, so a probe is logged before anything it owns.
    ~probe() override { destroyed.push_back(name()); }
    std::vector<std::string> removed;

protected:
    // Only remove notices are recorded; other operations are ignored.
    void notification(component* c, operation op) override {
        if (op == operation::remove) removed.push_back(c->name());
    }
};

TEST(Component, OwnerDestroysOwnedInReverseOrderOfCreation) {
    destroyed.clear();
    {
        probe owner(nullptr, "owner");
        new probe(&owner, "first");
        new probe(&owner, "second");
        auto* third = new probe(&owner, "third");
        new probe(third, "grandchild");
        EXPECT_EQ(owner.components().size(), 3u);
    }
    // "third" precedes "grandchild" because third logs itself before its base destroys the
    // grandchild; then the siblings follow in reverse order of creation.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"owner", "third", "grandchild", "second", "first"}));
}

TEST(Component, DeletingAnOwnedComponentEarlyRemovesItFromItsOwner) {
    destroyed.clear();
    probe owner(nullptr, "owner");
    auto* child = new probe(&owner, "child");
    delete child;
    EXPECT_TRUE(owner.components().empty());
    EXPECT_EQ(owner.removed, (std::vector<std::string>{"child"}));
}

TEST(Component, WatchersAreToldOfRemovalOnce) {
    destroyed.clear();
    probe watcher(nullptr, "watcher");
    {
        probe watched(nullptr, "watched");
        watched.free_notification(&watcher);
        // The second registration of the same watcher must not add a second notice.
        watched.free_notification(&watcher);
    }
    EXPECT_EQ(watcher.removed, (std::vector<std::string>{"watched"}));
}

}  // namespace
