/*
 * Gives the text for a failure code, where a port-in-use failure prefers the text last stored by
 * setPortHolderText on the same thread over the fixed one in the table.
 */
#include <corvex/corvex_errors.h>

#include "error_texts.h"
#include "port_holder.h"

namespace {

thread_local std::string t_portHolderText;

const std::array<corvex::ErrorText, 9> kErrorTexts = {{
    {CORVEX_ERROR_ARGUMENT, "invalid argument"},
    {CORVEX_ERROR_NOT_OPEN, "no link is open"},
    {CORVEX_ERROR_OPEN, "the port or address could not be opened"},
    {CORVEX_ERROR_TIMEOUT, "the module did not answer in time"},
    {CORVEX_ERROR_BAD_REPLY, "the module's reply was malformed"},
    {CORVEX_ERROR_EXCEPTION, "the module refused the request"},
    {CORVEX_ERROR_LINK, "the link failed"},
    {CORVEX_ERROR_UNSUPPORTED, "not supported on this kind of link"},
    {CORVEX_ERROR_PORT_IN_USE, "the port is in use by another program"},
}};

} // namespace

void corvex::setPortHolderText(std::string text)
{
    t_portHolderText = std::move(text);
}

const char* corvex_strerror(int result)
{
    // The pointer reaches into this thread's string, so it holds only until the thread stores
    // another text or ends.
    if (result == CORVEX_ERROR_PORT_IN_USE && !t_portHolderText.empty())
        return t_portHolderText.c_str();
    return corvex::errorText(kErrorTexts, result);
}
