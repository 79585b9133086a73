# make run      build the image and boot it on the emulated board
# make image    build loader.elf
# make bench    count the instructions of a boot
# make test     run every check
# make fuzz     feed the decoder damaged streams for FUZZ_SECONDS
# make clean    remove what the build wrote
#
# The first three take KERNEL=file or PAYLOAD=file, and the settings of start/settings.mk.
# BUILD=dir moves all output. V=1 shows the commands.

BUILD ?= build
ifneq ($(words $(BUILD)),1)
$(error BUILD="$(BUILD)" is empty or holds a space, which make cannot handle; name another folder)
endif

.DEFAULT_GOAL := image
.PHONY: run image bench test fuzz clean packages always
.DELETE_ON_ERROR:
$(V).SILENT:
MAKEFLAGS += --no-builtin-rules --jobs=$(shell nproc)

goals := $(or $(MAKECMDGOALS),$(.DEFAULT_GOAL))
makefiles := Makefile $(wildcard */*.mk)

image := $(BUILD)/loader.elf
obj := $(BUILD)/obj
mips := $(obj)/mips
host := $(obj)/host
default_kernel := $(mips)/$(if $(filter bench,$(goals)),sample_code,demo_kernel).bin

cxx_flags := -std=c++20 -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror

# $(call objects,folder,sources)
objects = $(addprefix $1/,$(addsuffix .o,$(basename $2)))

# $(call host_rule,folder,compiler and flags)
define host_rule
$1/%.o: %.cpp $(makefiles) | packages
	mkdir -p $$(@D)
	$2 $(cxx_flags) -I. -MMD -MP -c $$< -o $$@
endef
$(eval $(call host_rule,$(host),$(CXX) -O2))

include start/settings.mk start/image.mk board/board.mk tests/tests.mk
-include $(shell find $(obj) -name '*.d' -not -path '$(scratch)/*' 2>/dev/null)

image: $(image)

packages:
	scripts/packages $(goals)

clean:
	rm -rf $(obj) $(image)

ifneq ($(filter clean,$(goals)),)
.NOTPARALLEL:
endif
