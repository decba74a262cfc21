// Types, codes and records of the Corvex device-access interface.
// The record layouts are shared with the module simulator, which fills them from its own
// state; the wire encoding of each record is described in protocol.md (docs/ of the source,
// /usr/share/doc/libcorvex-dev/ where the library is installed).
#pragma once

#include <corvex/language_standard.h>

#include <cstdint>

// Data types of Read and Write.
enum velkor_type_t {
    COILS = 1,
    DISCRETE_INPUTS = 2,
    HOLDING_REGISTERS = 3,
    INPUT_REGISTERS = 4,
    PROGRAMMABLE_IO = 7,  // the 96-point image of a programmable-I/O module, start 0-based
    RESET_SLAVE_ID = 8,   // Write only: the module's slave ID goes back to 247
};

// Codes of Ioctl; each names the record it fills or sends.
enum IOCTL_t {
    IOCTL_GET_MODULE_INFO = 1,   // module_info_s
    IOCTL_SET_SLAVE_ID = 2,      // one byte: the new slave ID
    IOCTL_SET_COMM_PARAMS = 3,   // comm_params_s
    IOCTL_GET_PIO_CONFIG = 4,    // pio_config_s
    IOCTL_GET_AD_CONFIG = 6,     // ad_config_s
    IOCTL_SET_AD_CONFIG = 7,     // ad_config_s
    IOCTL_GET_DA_CONFIG = 8,     // da_config_s
};

struct module_info_s {
    uint16_t model_code;
    uint8_t interface_code;
    uint8_t spare;
    int32_t baud_code;    // 1-13
    int32_t parity_code;  // 0 none, 1 odd, 2 even
    int32_t firmware_version;
};

struct comm_params_s {
    int32_t baud_code;    // 1-13
    int32_t parity_code;  // 0-2
};

// Configuration of a programmable-I/O module, 20 bytes.
struct pio_config_s {
    uint8_t port_count;          // 4, 6 or 12 ports of 8 points
    uint8_t polarity;            // 0 active-high, 1 active-low
    uint8_t directions_low;      // ports 0-5 in bits 0-5, set = input
    uint8_t directions_high;     // ports 6-11 in bits 0-5, set = input
    uint8_t presets[12];         // preset byte of each port, bit k = point k
    uint8_t reserved[4];
};

// A/D configuration, 18 bytes.
struct ad_config_s {
    uint8_t reference;     // 1 ground referenced, 3 floating, 0 not set; self-test: 4 and 8 loop D/A 1 and 2 back
    uint8_t channel_mode;  // 0 single-ended, 1 differential, 2 current loop
    uint8_t range[16];     // range code of channels 1-16
};

// D/A configuration.
struct da_config_s {
    int32_t gain;          // non-zero: the 10x A/D hardware gain is on
    int32_t range_ch1;     // 0 = 0 to 5 V, 2 = 0 to 10 V
    int32_t range_ch2;
};

struct version_s {
    int32_t major;
    int32_t minor;
    int32_t revision;
};

static_assert(sizeof(module_info_s) == 16);
static_assert(sizeof(comm_params_s) == 8);
static_assert(sizeof(pio_config_s) == 20);
static_assert(sizeof(ad_config_s) == 18);
static_assert(sizeof(da_config_s) == 12);
