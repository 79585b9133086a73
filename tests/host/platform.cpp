#include "tests/host/platform.h"

#include "console/console.h"
#include "console/format.h"
#include "console/sink.h"

#include <processor.h>
#include <sys/time.h>

#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace pelgrun {
namespace {

host::trace current;
sigjmp_buf way_out;

[[noreturn]] void leave(host::ending end) {
    current.end = end;
    siglongjmp(way_out, 1);
}

// Counts this process's own processor time, so a busy machine cannot set it off.
void set_watchdog(suseconds_t microseconds) {
    const itimerval timer{.it_interval = {}, .it_value = {0, microseconds}};
    setitimer(ITIMER_VIRTUAL, &timer, nullptr);
}

} // namespace

host::trace host::run(const std::function<void()>& code) {
    std::signal(SIGVTALRM, [](int) { leave(ending::spinning); });
    if (sigsetjmp(way_out, 1) == 0) {
        set_watchdog(100'000);
        code();
    }
    set_watchdog(0);
    return std::exchange(current, {});
}

// The link sends every call of console_output through here.
void real_output(uint32_t, const char*, int32_t) asm("__real__ZN7pelgrun14console_outputEjPKci");
void tapped_output(uint32_t, const char*, int32_t) asm("__wrap__ZN7pelgrun14console_outputEjPKci");

void tapped_output(uint32_t context, const char* text, int32_t length) {
    current.pieces.emplace_back(text, length > 0 ? text + length : text);
    real_output(context, text, length);
}

void uart_put_byte(uint32_t tx_byte) {
    current.uart_words.push_back(tx_byte);
    current.wire += static_cast<char>(tx_byte);
}

void write_back_data_line(uintptr_t line) {
    current.cache_ops.emplace_back('D', line);
}

void invalidate_instruction_line(uintptr_t line) {
    current.cache_ops.emplace_back('I', line);
}

void jump_to_kernel(uintptr_t entry, boot_args args, const void* /*stack_pointer*/) {
    current.entry = entry;
    current.args = args;
    leave(host::ending::jumped);
}

// The host's calling convention does not put the words in a row. No message has more than one.
void console_printf(const char* fmt, ...) {
    va_list words;
    va_start(words, fmt);
    const uint32_t word = std::strchr(fmt, '%') ? va_arg(words, uint32_t) : 0;
    va_end(words);
    lp_Print(fmt, &word);
}

} // namespace pelgrun
