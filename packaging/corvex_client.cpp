// A developer's program built against an installed corvex through pkg-config alone: it reads
// discrete inputs 1-8 of a module and prints them.
//   corvex_client varnholt_tcp://127.0.0.1:1502 1
#include <corvex/CorvexW32.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("Usage: corvex_client CONNECTION SLAVE_ID\n", stderr);
        return 2;
    }
    CCorvexW32 link;
    if (const int opened = link.Open(argv[1]); opened != 0) {
        std::fprintf(stderr, "corvex_client: cannot open %s (%d)\n", argv[1], opened);
        return 1;
    }
    const auto slave = static_cast<uint8_t>(std::atoi(argv[2]));
    unsigned char inputs[1] = {};
    if (const int read = link.Read(slave, DISCRETE_INPUTS, 1, 8, inputs); read != 8) {
        std::fprintf(stderr, "corvex_client: reading slave %d gave %d\n", slave, read);
        return 1;
    }
    std::printf("inputs 1-8 of slave %d: %02x\n", slave, inputs[0]);
    return 0;
}
