# From the loader's sources and a kernel to loader.elf.

# ---- The image tool

tool_library := $(filter-out %/main.cpp,$(wildcard start/tool/*.cpp))
imagetool := $(host)/imagetool

$(imagetool): $(call objects,$(host),start/tool/main.cpp $(tool_library))
	$(CXX) $^ -llzma -o $@

# ---- The loader

cross := mips-linux-gnu-
mips_machine := -EB -march=mips32r2 -mtune=24kc -mabi=32 -msoft-float -mno-mips16 -mno-branch-likely
mips_bare := -ffreestanding -fno-pic -mno-abicalls -G0 -fno-exceptions -fno-rtti \
             -fno-asynchronous-unwind-tables -fno-stack-protector -mno-check-zero-division
mips_includes := -I. -Iunpack/mips -I$(mips)

# The strings are the only data: no tables from the compiler.
mips_no_data := -fno-jump-tables -fno-tree-switch-conversion

# Cold code is built for size, and packed without the assembler's padding.
mips_flags = $(cxx_flags) $(mips_machine) $(mips_bare) $(mips_includes) $(mips_no_data) \
             -Wa,--no-pad-sections -Os

# The decoder is nearly all of the boot time, and is built for speed. Each switch below lowers the
# count of `make bench`.
decoder_flags := -O2
# Do no work for one outcome of a bit before the bit is known.
decoder_flags += -fno-sched-interblock -fno-code-hoisting -fno-ssa-phiopt
# Leave addresses and shifts as they are written; rewritten, they take more instructions.
decoder_flags += -fno-tree-forwprop -fno-tree-fre
# Give each outcome its own loop test rather than a jump to a shared one, and free up registers.
decoder_flags += -ftracer -frename-registers
$(mips)/unpack/symbol_decoder.o: private mips_flags += $(decoder_flags)

# The kernel gets the firmware's s0 to s7 and fp, so the function that enters it must not use them.
$(mips)/unpack/boot.o: private mips_flags += $(addprefix -ffixed-,16 17 18 19 20 21 22 23 30)

portable_sources := $(wildcard unpack/*.cpp console/*.cpp)
mips_console_sources := $(wildcard console/mips/*.cpp)
loader_objects := $(call objects,$(mips),start/startup.S start/payload.S \
                         $(sort $(portable_sources) $(mips_console_sources)))

$(mips)/settings.h: $(imagetool) always
	mkdir -p $(@D)
	$(imagetool) settings $@

$(mips)/%.o: %.cpp $(mips)/settings.h $(build_rules)
	mkdir -p $(@D)
	$(cross)g++ $(mips_flags) -MMD -MP -c $< -o $@

$(mips)/%.o: %.S $(mips)/settings.h $(build_rules)
	mkdir -p $(@D)
	$(cross)g++ $(mips_flags) -Wa,--fatal-warnings -MMD -MP -c $< -o $@

$(mips)/%.ld: %.ld $(mips)/settings.h
	mkdir -p $(@D)
	$(cross)g++ -E -P -undef -x c $(mips_includes) $< -o $@

# A target's first prerequisite is its linker script.
mips_link = $(cross)ld -EB --fatal-warnings --no-warn-rwx-segments -T $^ -o $@

$(mips)/%.bin: $(mips)/%.linked
	$(cross)objcopy -O binary $< $@

# ---- The image

# Packed anew every time: a file's date does not tell whether it is the kernel of the last build.
$(mips)/payload.lzma: $(imagetool) $(mips)/settings.h $(stand_in) always
	$(imagetool) pack '$(stand_in)' $@

$(mips)/start/payload.o: $(mips)/payload.lzma
$(mips)/start/payload.o: private mips_flags += -DPAYLOAD_FILE='"$(mips)/payload.lzma"'

# The loader at its link address, with its symbols: the file to give a debugger.
$(mips)/loader.linked: $(mips)/start/loader.ld $(loader_objects)
	$(mips_link)

$(mips)/loader.symbols: $(mips)/loader.linked
	$(cross)nm --portability $< > $@

$(image): $(mips)/loader.bin $(mips)/loader.symbols always
	$(imagetool) wrap $(mips)/loader.bin $(mips)/loader.symbols $@
