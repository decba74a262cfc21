// A simulated USB acquisition device made visible to the library's enumeration: an entry in
// the announcement directory (corvex/simulated_usb.h) that names the device's pty, locked for
// as long as the device lives and removed again when it goes.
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
    UsbAnnouncement(std::string entry, int lockedFd) : m_entry(std::move(entry)), m_lockedFd(lockedFd) {}
    std::string m_entry;
    int m_lockedFd;  // holds the entry's lock, which tells readers the device is alive
};

} // namespace velkorsim
