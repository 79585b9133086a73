#include "console/console.h"
#include "console/format.h"

#include <stdarg.h>

namespace pelgrun {

// Under o32 a variadic function parks a1 to a3 in its caller's save area, just below the arguments
// that came on the stack. The va_list then points at all the words in a row: nothing to copy.
static_assert(_MIPS_SIM == _ABIO32, "console_printf relies on the o32 argument save area");

void console_printf(const char* fmt, ...) {
    va_list words;
    va_start(words, fmt);
    lp_Print(fmt, static_cast<const uint32_t*>(words));
    va_end(words);
}

} // namespace pelgrun
