/*
 * Reads a password from the first line of a file, after checking on the open descriptor that it is
 * a regular file, closed to reading and writing by group and others, and owned by root or the
 * running user. Once open, the file is closed on every way out, and the read buffer is wiped with
 * forget(). The returned string is the caller's to wipe.
 */
#include <gateway/mqtt/password_file.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gateway::mqtt {
namespace {

constexpr size_t kLongestPassword = 4096;

std::string modeText(mode_t mode)
{
    std::string text = "0";
    // Mode 0640 gives 6, 4 and 0 in turn, so the text is 0640.
    for (int shift : {6, 3, 0})
        text += static_cast<char>('0' + ((mode >> shift) & 7));
    return text;
}

} // namespace

Outcome<std::string> readPasswordFile(const std::string& path)
{
    const std::string named = "password file " + path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Failure{"cannot open the " + named + ": " + std::strerror(errno)};
    struct stat facts{};
    // Checked on the opened file itself, so it cannot be swapped between the check and the read.
    if (::fstat(fd, &facts) != 0) {
        // Saved first, since close() may change errno.
        int error = errno;
        ::close(fd);
        return Failure{"cannot examine the " + named + ": " + std::strerror(error)};
    }
    auto refuse = [&](std::string message) {
        ::close(fd);
        return Failure{std::move(message)};
    };
    if (!S_ISREG(facts.st_mode))
        return refuse("the " + named + " is not a regular file");
    if (facts.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
        return refuse("the " + named + " may be read or changed by users other than its owner (mode " +
                      modeText(facts.st_mode & 0777) + "); allow its owner only: chmod 600 " + path);
    if (facts.st_uid != 0 && facts.st_uid != ::geteuid())
        return refuse("the " + named + " belongs to user " + std::to_string(facts.st_uid) +
                      "; it must belong to root or to the user the gateway runs as (" + std::to_string(::geteuid()) + ")");
    // The extra byte tells a password of exactly 4096 characters from a longer one: 4097 bytes
    // without a line end are refused.
    std::string content(kLongestPassword + 1, '\0');
    ssize_t length = ::read(fd, content.data(), content.size());
    int error = errno;
    ::close(fd);
    if (length < 0) {
        forget(content);
        return Failure{"cannot read the " + named + ": " + std::strerror(error)};
    }
    // What is cut off was not filled by read() and is still zero, so forget() later covers all
    // that came from the file.
    content.resize(static_cast<size_t>(length));
    size_t end = content.find_first_of("\r\n");
    if (end == std::string::npos && content.size() > kLongestPassword) {
        forget(content);
        return Failure{"the " + named + " holds no line of up to " + std::to_string(kLongestPassword) + " characters"};
    }
    std::string password = content.substr(0, end);
    forget(content);
    if (password.empty())
        return Failure{"the " + named + " is empty: its first line is the password"};
    return password;
}

void forget(std::string& secret)
{
    // Wiped before clear(), which sets the size to 0; a plain memset could be optimized away.
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace gateway::mqtt
