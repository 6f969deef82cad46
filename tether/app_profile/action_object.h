// action_object: our stand-in for the class library's action objects, the
// application commands a profile can share (TLocalAction links one). It has
// what sharing needs: a name (the component's), an enabled flag, an execute
// operation and two handler slots, one run when the action executes and
// one run when the application asks it to update its state. Destroying it
// tells its watchers (component removal notification).
//
// Threads: main thread only, like every component.
#pragma once

#include <functional>

#include "platform/component.h"

namespace tether {

class action_object : public platform::component {
public:
    using handler = std::function<void(platform::component* Sender)>;

    explicit action_object(platform::component* AOwner = nullptr) : platform::component(AOwner) {}

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value) { enabled_ = Value; }

    // Runs OnExecute with this action as Sender; false when no handler is
    // set (the action did nothing).
    bool Execute();
    // Runs OnUpdate with this action as Sender; false when none is set.
    bool Update();

    handler OnExecute;
    handler OnUpdate;

private:
    bool enabled_ = true;
};

}  // namespace tether
