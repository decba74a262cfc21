// A simulated USB acquisition device made visible to the library's enumeration: an entry in
// the user's private announcement directory that points at the device's pty, removed again
// when the device goes.
#pragma once

#include <velkorsim/result.h>

#include <cstdint>
#include <memory>
#include <string>

namespace velkorsim {

class UsbAnnouncement {
public:
    // index numbers the devices of this process, model is the device's model code.
    static Result<std::unique_ptr<UsbAnnouncement>> make(int index, uint16_t model, const std::string& ptyPath);
    ~UsbAnnouncement();
    UsbAnnouncement(const UsbAnnouncement&) = delete;
    UsbAnnouncement& operator=(const UsbAnnouncement&) = delete;

private:
    explicit UsbAnnouncement(std::string entry) : m_entry(std::move(entry)) {}
    std::string m_entry;
};

} // namespace velkorsim
