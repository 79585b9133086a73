# The checks behind `make test` and `make fuzz`.

.PHONY: lint test-host test-image test-fuzz

scratch := $(obj)/scratch
sanitized := $(obj)/sanitized
fuzzed := $(obj)/fuzzed

test: lint test-host test-image test-fuzz

# ---- The loader's sources on the host, with tests/host in place of the hardware

# Not PIE: the format engine takes a string's address as a 32-bit word.
sanitizers := -O1 -g -fno-pie -fsanitize=address,undefined -fno-sanitize-recover=all
$(eval $(call host_rule,$(sanitized),$(CXX) $(sanitizers) -Itests/host))

host_tests := $(addprefix tests/,console_test decoder_test sequence_test stream_writer \
                                 host/platform)

$(sanitized)/run: $(call objects,$(sanitized),$(host_tests) $(portable_sources) $(tool_library))
	$(CXX) $(sanitizers) -no-pie $^ -lgtest_main -lgtest -llzma -o $@ \
	    -Wl,--wrap=_ZN7pelgrun14console_outputEjPKci

test-host: $(sanitized)/run
	$< --gtest_brief=1

# ---- The real image: its build, and its boot on the board

image_tests := $(addprefix tests/,build_test boot_test image_builder stream_writer)

$(host)/run: $(call objects,$(host),$(image_tests) board/board $(tool_library))
	$(CXX) $^ -lgtest_main -lgtest -lunicorn -llzma -o $@

$(scratch)/full_size_kernel.bin: $(build_rules) | packages
	mkdir -p $(@D)
	cat $(foreach library,libstdc++.a libc.a libgcc.a libstdc++.so.6 libc.so.6, \
	              $(call mips_library,$(library))) | head -c 15619181 > $@

test-image: $(host)/run $(scratch)/full_size_kernel.bin
	SCRATCH=$(scratch) $< --gtest_brief=1

# ---- Fuzzing

FUZZ_SECONDS ?= 300

# Tracing comparisons is slow, and tells the fuzzer nothing about range-coded bytes.
coverage := -O2 -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp
$(eval $(call host_rule,$(fuzzed),clang++ $(sanitizers) $(coverage) -Itests/host))

$(fuzzed)/run: $(call objects,$(fuzzed),tests/fuzz/target unpack/payload unpack/range_decoder \
                                        unpack/symbol_decoder) \
               $(call objects,$(host),$(tool_library))
	clang++ $(sanitizers) -no-pie -fsanitize=fuzzer $^ -llzma -o $@

$(host)/seeds: $(call objects,$(host),tests/fuzz/seeds tests/stream_writer $(tool_library))
	$(CXX) $^ -llzma -o $@

# $(call fuzzer,corpus folder,options). A finding is left beside the corpus.
fuzzer = mkdir -p $1 && $(host)/seeds $1 && \
         $(fuzzed)/run -max_len=2048 -timeout=10 -artifact_prefix=$(fuzzed)/ $2 $1

test-fuzz: $(fuzzed)/run $(host)/seeds
	rm -rf $(fuzzed)/brief
	$(call fuzzer,$(fuzzed)/brief,-seed=1 -runs=30000 -reload=0) 2> $(fuzzed)/brief.log || \
	    { tail -n 60 $(fuzzed)/brief.log; exit 1; }
	echo "fuzzer: $$(tail -n 1 $(fuzzed)/brief.log)"

fuzz: $(fuzzed)/run $(host)/seeds
	$(call fuzzer,$(fuzzed)/corpus,-max_total_time=$(FUZZ_SECONDS) -fork=$$(nproc) \
	              -ignore_timeouts=0 -ignore_ooms=0)

# ---- Formatting and static analysis

all_sources := $(shell find start unpack console board tests -name '*.cpp' -o -name '*.h')
mips_sources := $(portable_sources) $(mips_console_sources) board/demo_kernel.cpp
tidy_mips := $(addprefix tidy/,$(mips_sources))
tidy_host := $(addprefix tidy/,$(filter-out $(mips_sources) %.h,$(all_sources)))
.PHONY: $(tidy_mips) $(tidy_host)

lint: $(tidy_mips) $(tidy_host) | packages
	clang-format --dry-run --Werror $(all_sources)

# $(call tidy,compiler flags). Heard only on failure: it counts aloud even the warnings it hides.
tidy = report=$$(clang-tidy --quiet $* -- $(cxx_flags) $1 2>&1) || { echo "$$report"; exit 1; }

$(tidy_mips): tidy/%: $(mips)/settings.h
	$(call tidy,--target=mips-linux-gnu -ffreestanding $(mips_includes))

$(tidy_host): tidy/%: | packages
	$(call tidy,-I. -Itests/host)
