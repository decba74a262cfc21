#include <corvex/corvex_errors.h>

#include "error_texts.h"

namespace {

const std::array<corvex::ErrorText, 8> kErrorTexts = {{
    {CORVEX_ERROR_ARGUMENT, "invalid argument"},
    {CORVEX_ERROR_NOT_OPEN, "no link is open"},
    {CORVEX_ERROR_OPEN, "the port or address could not be opened"},
    {CORVEX_ERROR_TIMEOUT, "the module did not answer in time"},
    {CORVEX_ERROR_BAD_REPLY, "the module's reply was malformed"},
    {CORVEX_ERROR_EXCEPTION, "the module refused the request"},
    {CORVEX_ERROR_LINK, "the link failed"},
    {CORVEX_ERROR_UNSUPPORTED, "not supported on this kind of link"},
}};

} // namespace

const char* corvex_strerror(int result)
{
    return corvex::errorText(kErrorTexts, result);
}
