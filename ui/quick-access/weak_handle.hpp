#pragma once

#include <memory>
#include <thread>

namespace zarn {

// A weak handle to a UI component that gives the component only on the thread that created it
// and only while the component is alive.
template <class Component>
class WeakHandle {
public:
    WeakHandle() = default;
    explicit WeakHandle(const std::shared_ptr<Component>& component)
        : component_(component),
          thread_(component ? component->creating_thread() : std::thread::id{}) {}

    std::shared_ptr<Component> upgrade() const {
        if (std::this_thread::get_id() != thread_) {
            return nullptr;
        }
        return component_.lock();
    }

private:
    std::weak_ptr<Component> component_;
    std::thread::id thread_;
};

template <class Component>
WeakHandle<Component> as_weak(const std::shared_ptr<Component>& component) {
    return WeakHandle<Component>(component);
}

}  // namespace zarn
