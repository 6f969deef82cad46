// What the stack needs of a component framework: an owner that destroys
// what it owns (in reverse order of creation), a name, and a notification to
// interested components when one is being destroyed, so they drop their
// references to it. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace platform {

class component {
public:
    enum class operation { insert, remove };

    // The owner, when given, takes ownership: it deletes this component in
    // its own destructor unless this one was deleted first. Owned
    // components must therefore be created with new.
    explicit component(component* owner = nullptr);
    virtual ~component();
    component(const component&) = delete;
    component& operator=(const component&) = delete;

    component* owner() const { return owner_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::vector<component*>& components() const { return owned_; }

    // Asks to be told (notification with operation::remove) when `other` is
    // destroyed. The interest is mutual and ends when either side goes.
    void free_notification(component* other);
    void remove_free_notification(component* other);

protected:
    // Called on this component when `c` is inserted into or removed from its
    // owner list, or when a component this one watches is being destroyed.
    virtual void notification(component* c, operation op);
    // Deletes every owned component, newest first. The destructor does it
    // too; derived classes call it earlier when their own fields must
    // outlive their children.
    void destroy_components();

private:
    void insert(component* c);
    void remove(component* c);

    component* owner_ = nullptr;
    std::string name_;
    std::vector<component*> owned_;
    std::vector<component*> watchers_;
};

}  // namespace platform
