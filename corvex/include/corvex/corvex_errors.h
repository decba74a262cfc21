// Failure results of the Corvex operations. Every operation returns one of these
// (always negative) on failure; corvex_strerror gives its text.
#pragma once

enum corvex_error {
    CORVEX_ERROR_ARGUMENT = -1,     // an argument is out of range; nothing was sent
    CORVEX_ERROR_NOT_OPEN = -2,     // no link is open
    CORVEX_ERROR_OPEN = -3,         // the port or address could not be opened
    CORVEX_ERROR_TIMEOUT = -4,      // the module did not answer in time
    CORVEX_ERROR_BAD_REPLY = -5,    // a reply arrived but was malformed (CRC, unit, function, length)
    CORVEX_ERROR_EXCEPTION = -6,    // the module refused the request with a Modbus exception
    CORVEX_ERROR_LINK = -7,         // the port or connection failed while in use
    CORVEX_ERROR_UNSUPPORTED = -8,  // the operation does not exist on this kind of link
    CORVEX_ERROR_PORT_IN_USE = -9,  // another program of the suite holds the serial port
};

// Text of a result: a failure's description, "success" for results of 0 and above. For
// CORVEX_ERROR_PORT_IN_USE it names the holder that this thread's latest Open ran into
// ("port in use by PID 1234 (tessaro)"); the text stays valid until that thread's next Open.
const char* corvex_strerror(int result);
