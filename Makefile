# make run      build the image and boot it on the emulated board
# make image    build the image
# make bench    count the instructions of a boot
# make test     run every check
# make fuzz     feed the decoder damaged streams for FUZZ_SECONDS
# make clean    remove what the build wrote
#
# The first three take KERNEL=file or PAYLOAD=file, and the settings of start/settings.mk.
# The image is then loader.elf; with neither it is demo.elf or bench.elf, around a stand-in.
# BUILD=dir moves all output. V=1 shows the commands.

# Make or the shell would take these for syntax, and `clean` might then remove the wrong thing.
BUILD ?= build
special := : ; % = \# ' " ` \ ( ) [ ] { } < > | & * ? $$
special_in_build := $(foreach c,$(special),$(findstring $c,$(BUILD))) $(filter ~%,$(BUILD))
ifneq ($(words $(BUILD)) $(words <$(BUILD)>) $(words $(special_in_build)),1 1 0)
$(error BUILD="$(BUILD)" is empty or holds a space or a special character; name another folder)
endif

.DEFAULT_GOAL := image
.PHONY: run image bench test fuzz clean packages always
.DELETE_ON_ERROR:
$(V).SILENT:
MAKEFLAGS += --no-builtin-rules --jobs=$(shell nproc)

goals := $(or $(MAKECMDGOALS),$(.DEFAULT_GOAL))

obj := $(BUILD:/=)/obj
mips := $(obj)/mips
host := $(obj)/host

# loader.elf is the file that gets flashed, so a stand-in kernel never goes into it.
only_bench := $(filter bench,$(if $(filter image run,$(goals)),,$(goals)))
ifneq ($(KERNEL)$(PAYLOAD),)
image := $(BUILD:/=)/loader.elf
stand_in :=
else ifneq ($(only_bench),)
image := $(BUILD:/=)/bench.elf
stand_in := $(mips)/sample_code.bin
else
image := $(BUILD:/=)/demo.elf
stand_in := $(mips)/demo_kernel.bin
endif

# Everything is built anew when one of these changes.
build_rules := Makefile $(wildcard */*.mk) $(obj)/origin

cxx_flags := -std=c++20 -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror

# $(call objects,folder,sources)
objects = $(addprefix $1/,$(addsuffix .o,$(basename $2)))

# $(call host_rule,folder,compiler and flags)
define host_rule
$1/%.o: %.cpp $(build_rules) | packages
	mkdir -p $$(@D)
	$2 $(cxx_flags) -I. -MMD -MP -c $$< -o $$@
endef
$(eval $(call host_rule,$(host),$(CXX) -O2))

include start/settings.mk start/image.mk board/board.mk tests/tests.mk
-include $(shell find $(obj) -name '*.d' -not -path '$(scratch)/*' 2>/dev/null)

image: $(image)

# The compiler's dependency lists hold for one source tree and one spelling of BUILD.
$(obj)/origin: always
	mkdir -p $(@D)
	origin="$$PWD $(BUILD)"; [ "$$origin" = "$$(cat $@ 2>/dev/null)" ] || printf %s "$$origin" > $@

packages:
	scripts/packages $(goals)

clean:
	rm -rf $(obj) $(addprefix $(BUILD:/=)/,loader.elf bench.elf demo.elf)

ifneq ($(filter clean,$(goals)),)
.NOTPARALLEL:
endif
