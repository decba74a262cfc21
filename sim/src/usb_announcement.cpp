#include "usb_announcement.h"

#include <corvex/simulated_usb.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velkorsim {

namespace {

// The folder, made if missing; empty when it is fit, else why not. The library trusts only a
// directory of the user's own that nobody else can write to; one that someone else made first
// is not used.
std::string makePrivateDirectory(const std::string& directory)
{
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + directory + ": " + std::strerror(errno);
    struct stat info{};
    if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return directory + " is not a private directory of this user";
    return {};
}

} // namespace

Result<std::unique_ptr<UsbAnnouncement>> UsbAnnouncement::make(int index, uint16_t model, const std::string& ptyPath)
{
    const std::string directory = corvex::simulatedUsbDirectory();
    const std::string name = std::to_string(::getpid()) + "." + std::to_string(index) + "." + std::to_string(model);
    const std::string entry = directory + "/" + name;
    // Written and locked under a name readers pass over, then renamed into place, so that no
    // reader ever sees the entry unlocked and takes it for one left by an ended process.
    const std::string draft = directory + "/.draft." + name;
    // The last device of a simulator takes the folder away; another simulator may do that
    // between this one's mkdir and its open, and then the folder is made once more.
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        if (std::string unfit = makePrivateDirectory(directory); !unfit.empty())
            return Error{unfit};
        fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != ENOENT)
            break;
    }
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
    // The folder goes with the last device anyone announced in it; while another is there,
    // rmdir leaves it.
    ::rmdir(std::filesystem::path(m_entry).parent_path().c_str());
}

} // namespace velkorsim
