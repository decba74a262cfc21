#include "usb_announcement.h"

#include <corvex/simulated_usb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkorsim {

Result<std::unique_ptr<UsbAnnouncement>> UsbAnnouncement::make(int index, uint16_t model, const std::string& ptyPath)
{
    const std::string directory = corvex::simulatedUsbDirectory();
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return Error{"cannot create " + directory + ": " + std::strerror(errno)};
    // The library trusts only a directory of the user's own that nobody else can write to;
    // one that someone else made first is not used.
    struct stat info{};
    if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Error{directory + " is not a private directory of this user"};
    const std::string entry = directory + "/" + std::to_string(::getpid()) + "." + std::to_string(index) + "." +
                              std::to_string(model);
    ::unlink(entry.c_str());  // left by an earlier process that had this process id
    if (::symlink(ptyPath.c_str(), entry.c_str()) != 0)
        return Error{"cannot announce the USB device in " + entry + ": " + std::strerror(errno)};
    return std::unique_ptr<UsbAnnouncement>(new UsbAnnouncement(entry));
}

UsbAnnouncement::~UsbAnnouncement()
{
    ::unlink(m_entry.c_str());
}

} // namespace velkorsim
