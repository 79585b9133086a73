# The emulated board, and the kernels that stand in for a real one.

board := $(host)/boot

$(board): $(call objects,$(host),board/main.cpp board/board.cpp $(tool_library))
	$(CXX) $^ -lunicorn -llzma -o $@

$(mips)/demo_kernel.linked: $(mips)/board/demo_kernel.ld $(mips)/board/demo_kernel.o \
                            $(filter $(mips)/console/%,$(loader_objects))
	$(mips_link)

# In a recipe: the path of one of the cross toolchain's libraries, which are real MIPS code.
mips_library = $(shell $(cross)g++ -print-file-name=$1)

$(mips)/sample_code.bin: $(build_rules) | packages
	mkdir -p $(@D)
	$(cross)objcopy -O binary -j .text $(call mips_library,libc.so.6) $@.c
	$(cross)objcopy -O binary -j .text $(call mips_library,libstdc++.so.6) $@.c++
	cat $@.c $@.c++ > $@

run: $(image) $(board)
	$(board) run $(image)

bench: $(image) $(board)
	$(board) bench $(image) $(mips)/loader.symbols
