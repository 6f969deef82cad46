/*
 * Keeps a tree of components in which an owner deletes what it owns, plus two-way watch links
 * through which each side is told, via notification, when the other is destroyed. A component
 * joins its owner's owned_ list when constructed and leaves it in its destructor, so owned_ holds
 * only live children.
 */
#include "platform/component.h"

#include <algorithm>

namespace platform {

namespace {
// Removes only the first match; does nothing when c is absent.
void erase_one(std::vector<component*>& v, component* c) {
    auto it = std::find(v.begin(), v.end(), c);
    if (it != v.end()) v.erase(it);
}
}  // namespace

component::component(component* owner) {
    if (owner) owner->insert(this);
}

component::~component() {
    // Watchers first, so that nobody keeps a pointer to a half-destroyed
    // object while its children go.
    auto watchers = std::move(watchers_);
    // After the move, watchers_ is left valid but unspecified; clearing it makes it empty before
    // any watcher is told.
    watchers_.clear();
    for (component* w : watchers) {
        erase_one(w->watchers_, this);
        w->notification(this, operation::remove);
    }
    // Children go newest first, while this component still exists for their remove() calls.
    destroy_components();
    if (owner_) owner_->remove(this);
}

void component::insert(component* c) {
    owned_.push_back(c);
    c->owner_ = this;
    notification(c, operation::insert);
}

void component::remove(component* c) {
    notification(c, operation::remove);
    erase_one(owned_, c);
    c->owner_ = nullptr;
}

void component::destroy_components() {
    while (!owned_.empty()) {
        // Taking the last child each time deletes in reverse creation order.
        component* c = owned_.back();
        delete c;  // its destructor calls remove(), which shrinks owned_
    }
}

void component::free_notification(component* other) {
    // A null or self link is ignored. The link is made on both sides, with no duplicates, so
    // either side's destruction reaches the other.
    if (!other || other == this) return;
    if (std::find(watchers_.begin(), watchers_.end(), other) == watchers_.end()) watchers_.push_back(other);
    if (std::find(other->watchers_.begin(), other->watchers_.end(), this) == other->watchers_.end())
        other->watchers_.push_back(this);
}

void component::remove_free_notification(component* other) {
    if (!other) return;
    erase_one(watchers_, other);
    erase_one(other->watchers_, this);
}

// The default ignores every notice; derived components override it to react.
void component::notification(component*, operation) {}

}  // namespace platform
