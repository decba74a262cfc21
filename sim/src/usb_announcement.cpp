#include "usb_announcement.h"

#include <corvex/simulated_usb.h>

#include <fcntl.h>
#include <sys/file.h>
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
    const std::string name = std::to_string(::getpid()) + "." + std::to_string(index) + "." + std::to_string(model);
    const std::string entry = directory + "/" + name;
    // Written and locked under a name readers pass over, then renamed into place, so that no
    // reader ever sees the entry unlocked and takes it for one left by an ended process.
    const std::string draft = directory + "/.draft." + name;
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error{"cannot announce the USB device in " + draft + ": " + std::strerror(errno)};
    const std::string content = ptyPath + "\n";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        ::rename(draft.c_str(), entry.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(draft.c_str());
        ::close(fd);
        return Error{"cannot announce the USB device in " + entry + ": " + reason};
    }
    return std::unique_ptr<UsbAnnouncement>(new UsbAnnouncement(entry, fd));
}

UsbAnnouncement::~UsbAnnouncement()
{
    ::unlink(m_entry.c_str());
    ::close(m_lockedFd);
}

} // namespace velkorsim
