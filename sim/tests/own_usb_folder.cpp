// Linked into every test program that simulates USB devices: the program, and every simulator
// it starts, announces its devices in a folder of its own, so that neither the devices of a
// demo nor those of other tests running beside it are found, and none of its own are left.
#include <corvex/simulated_usb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class OwnUsbFolder {
public:
    OwnUsbFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkorsim-usb-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("cannot make a folder for simulated USB devices");
            std::exit(1);
        }
        m_folder = pattern;
        ::setenv(corvex::kSimulatedUsbDirectoryVariable, m_folder.c_str(), 1);
    }

    ~OwnUsbFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

const OwnUsbFolder folder;

} // namespace
