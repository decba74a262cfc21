// Where a replaceable service's current implementation is found: the real one unless
// another is installed, as a test installs its double. Installing is scoped (the slot
// object's lifetime) and single-threaded, like the programs themselves.
//
//   if (MessageService* service = ui::ServiceSlot<MessageService>::installed()) ...
//   ui::ServiceSlot<D2xx> adapters(memoryAdapters); // in force until `adapters` ends
#pragma once

#include <utility>

namespace ui {

template <class Service>
class ServiceSlot {
public:
    static Service* installed() { return slot(); }

    // Installs `service` for this object's lifetime and restores the previous one after.
    explicit ServiceSlot(Service& service) : m_previous(std::exchange(slot(), &service)) {}
    ~ServiceSlot() { slot() = m_previous; }
    ServiceSlot(const ServiceSlot&) = delete;
    ServiceSlot& operator=(const ServiceSlot&) = delete;

private:
    static Service*& slot()
    {
        static Service* current = nullptr;
        return current;
    }

    Service* m_previous;
};

} // namespace ui
