// What `make image` writes and what it refuses.
#include "tests/image_builder.h"
#include "tests/reference.h"
#include "tests/stream_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace pelgrun {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Takes the bytes from the first symbol up to, but not including, the last. The symbol table
// follows the image in the file, so even payload_end is a valid index.
bytes between(const built_image& image, const char* first, const char* last) {
    return {&image.elf[image.file_offset(first)], &image.elf[image.file_offset(last)]};
}

// A header, and zeros up to `length`.
bytes stream_of(size_t length, uint64_t stated_size = 1, uint8_t properties = mips_properties) {
    // The header takes 13 bytes, so a length of 18 leaves five zeros for the range coder, the
    // shortest stream that the build accepts.
    bytes stream = write_header({properties, 0, stated_size});
    stream.resize(length);
    return stream;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The file around an image, field by field.
bytes expected_file(const bytes& image) {
    bytes file;
    // Writes each value as four bytes, the highest first. Two half-word fields are passed as one
    // value, such as 0x0034'0020 for the sizes 52 and 32.
    const auto words = [&](std::initializer_list<size_t> values) {
        for (const size_t value : values)
            for (const int shift : {24, 16, 8, 0})
                file.push_back(static_cast<uint8_t>(value >> shift));
    };
    // Fills the gap up to `offset` with zeros, so padding is checked along with the content.
    const auto place = [&](size_t offset, const bytes& content) {
        file.resize(offset);
        file.insert(file.end(), content.begin(), content.end());
    };
    const size_t load = 0x80060000;
    const size_t size = image.size();
    // Rounds the image's end up to a multiple of 4.
    const size_t symtab = (0x1000 + size + 3) / 4 * 4;
    // Six symbols of 16 bytes make 96, and the string tables take 81 and 33. That is 210, and 2
    // bytes of padding bring the section headers to a multiple of 4.
    const size_t sections = symtab + 96 + 81 + 33 + 2;

    // The constants are written out here, not taken from elf.h, so a mistake in the tool cannot
    // repeat itself in the expectation.
    words({0x7F454C46, 0x01020100, 0, 0, 0x0002'0008, 1, load, 52, sections, 0});
    words({0x0034'0020, 0x0001'0028, 0x0005'0004});
    // The one segment to load: its offset, its address twice, its size twice, 5 for readable and
    // executable, and the alignment.
    words({1, 0x1000, load, load, size, size, 5, 0x1000});
    place(0x1000, image);
    place(symtab, bytes(16));
    // The last word packs three fields: 03 is a local section symbol, 10 a global one without a
    // type, and the low half is the section number.
    words({0, load, 0, 0x0300'0001});
    words({1, load, 0, 0x1000'0001});
    // A size is no address, so this symbol belongs to section FFF1, which marks an absolute value.
    words({9, size, 0, 0x1000'FFF1});
    words({33, load, 0, 0x1000'0001});
    words({58, load + size, 0, 0x1000'0001});
    // The two string tables need no alignment and lie back to back, so they are checked as one
    // string. The two NULs in a row are the end of the first and the start of the second.
    place(symtab + 96, bytes_of("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                                "_binary_loader_bin_end\0\0.symtab\0.strtab\0.shstrtab\0.text\0"s));
    place(sections, bytes(40));
    // The words are name, type, flags, address, offset, size, link, info, alignment and entry
    // size. Flags of 6 mean that the section is loaded and executable.
    words({27, 1, 6, load, 0x1000, size, 0, 0, 1, 0});
    words({1, 2, 0, 0, symtab, 96, 3, 2, 4, 16});
    words({9, 3, 0, 0, symtab + 96, 81, 0, 0, 1, 0});
    words({17, 3, 0, 0, symtab + 96 + 81, 33, 0, 0, 1, 0});
    return file;
}

TEST(ImageFile, HasItsFormWhereverThePayloadEnds) {
    const built_image probe = build_image();
    // A payload of this length ends on a multiple of 32. Subtracting from 64 and not from 32 keeps
    // it at 33 or more, so that one byte less is still a full stream. If the payload starts 20
    // bytes into a line, it is 44, and 20 + 44 = 64.
    const size_t to_boundary = 64 - probe.link.at("payload_start") % 32;

    for (const size_t length : {to_boundary - 1, to_boundary, to_boundary + 1, size_t{18}}) {
        const bytes stream = stream_of(length);
        const built_image image = build_with_payload(stream);
        // Compares the whole file, so a stray byte anywhere shows.
        EXPECT_EQ(image.elf, expected_file(between(image, "link_base", "payload_end")));
        EXPECT_EQ(between(image, "payload_start", "payload_end"), stream);

        // Rounded up to a multiple of 32. Then come 32 bytes of bss and 8,192 of stack, so both
        // move along with the payload's length.
        const uint32_t image_end = (image.link.at("payload_end") + 31) / 32 * 32;
        EXPECT_EQ(image.link.at("image_end"), image_end);
        EXPECT_EQ(image.link.at("bss_end"), image_end + 32);
        EXPECT_EQ(image.link.at("stack_top"), image_end + 32 + 8192);
    }
}

TEST(ImageFile, HoldsTheElevenStringsBetweenCodeAndPayload) {
    std::string strings;
    for (const char* text :
         {"", "fatal error in lp_Print!", "\n\nPelgrun kernel loader for AR7XXX/AR9XXX\n",
          "Copyright (C) 2026 The Pelgrun authors\n", "Incorrect LZMA stream properties!\n",
          "\nSystem halted!\n", "Decompressing kernel... ", "done!\n", "failed, ", "data error!\n",
          "Starting kernel at %08x...\n\n"}) {
        strings += text;
        // Pads to the next multiple of 4 with at least one NUL, so each string is terminated and
        // the next one starts aligned. The empty string takes 4 bytes, and one of 24 characters
        // takes 28.
        strings.resize(strings.size() / 4 * 4 + 4);
    }
    EXPECT_EQ(between(build_image(), "code_end", "payload_start"), bytes_of(strings));
}

TEST(ImageFile, HoldsAtMost5360BytesOfCode) {
    EXPECT_LE(between(build_image(), "link_base", "code_end").size(), 5360U);
}

TEST(Build, CompressesAKernelAndReportsTheSizes) {
    // Noise, and the same again from nearly a dictionary's length away.
    constexpr size_t noise = 20'000;
    // The two runs of noise are 8,388,608 - 20,000 = 8,368,608 bytes apart, just within the
    // dictionary.
    bytes kernel(8 << 20);
    std::generate_n(kernel.begin(), noise, std::minstd_rand());
    std::copy_n(kernel.begin(), noise, kernel.end() - noise);
    // The quote, the space and the semicolon in the name would break a command that does not quote
    // its paths.
    const built_image image =
        build_image("KERNEL=\"" + scratch_file("it's a; kernel", kernel) + '"');

    bytes stream = between(image, "payload_start", "payload_end");
    EXPECT_TRUE(std::ranges::equal(write_header({0x6D, 8 << 20, kernel.size()}),
                                   bytes(&stream[0], &stream[13])));
    const auto [accepted, output] = unpack_with_liblzma(stream, 0); // no end marker allowed
    EXPECT_TRUE(accepted && output == kernel);
    // Noise does not compress, so two runs stored apart would take about 40,000 bytes. Staying
    // below 30,000 shows that the second was found in the dictionary.
    EXPECT_LT(stream.size(), noise * 3 / 2);

    // The code, the payload, the kernel and the RAM needed, which includes the workspace of 31,960
    // bytes. The space in front keeps a figure from matching the tail of a longer one.
    for (const size_t size : {between(image, "link_base", "code_end").size(), stream.size(),
                              kernel.size(), image.link.at("stack_top") - kseg0 + size_t{31'960}})
        EXPECT_TRUE(contains(image.report, ' ' + figure(size) + " bytes")) << image.report;
}

TEST(Build, FollowsEveryChangeAndRepeatsItself) {
    const std::string kernel = "KERNEL=" + scratch_file("kernel", {1, 2, 3});
    const bytes original = build_image(kernel).elf;

    for (const char* setting : {" LINK_BASE=0x81000000", " KERNEL_LOAD_ADDRESS=0x80010000",
                                " UART_BASE=0xB8500000", " CACHE_LINE_SIZE=16"})
        EXPECT_NE(build_image(kernel + setting).elf, original) << setting;
    // Going back to the first settings must rebuild as well, and give the same bytes as before.
    EXPECT_EQ(build_image(kernel).elf, original);

    // mkdtemp writes the folder's name over the X's, so this has to be an array that can be
    // changed.
    char elsewhere[] = "/tmp/pelgrun-XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere), nullptr);
    ASSERT_TRUE(make("image " + kernel, elsewhere).ok);
    EXPECT_EQ(read_file(elsewhere + "/loader.elf"s), original);
    fs::remove_all(elsewhere);

    // The new kernel has the size and the date of the old one, so a build that went by dates alone
    // would miss the change. The date has to be read before scratch_file writes the file again.
    const auto date = fs::last_write_time(scratch("kernel"));
    fs::last_write_time(scratch_file("kernel", {1, 2, 4}), date);
    EXPECT_NE(build_image(kernel).elf, original);
}

TEST(Build, RefusesBadInputInOneSentenceAndKeepsTheLastImage) {
    int files = 0;
    // A new name for each content, so that no case overwrites another's input before the loop
    // runs.
    const auto file = [&](const bytes& content) {
        return scratch_file("input-" + std::to_string(++files), content);
    };
    const std::string no_stream = "does not look like an LZMA stream of a kernel";
    // Each case pairs the arguments with words that belong to one refusal, so it fails if a
    // different check answers first. 0x1'00000005 would pass as 5 bytes if the size were cut to 32
    // bits. The payload of 0x7000 bytes fits the 0x8000 below LINK_BASE by itself, and is refused
    // when the code and the strings are added.
    const std::pair<std::string, std::string> cases[] = {
        {"KERNEL=" + scratch("absent"), "names no file"},
        {"KERNEL=", "names no file"},
        {"PAYLOAD=", "PAYLOAD= names no file"},
        {"PAYLOAD=" + scratch(""), "names no file"},
        {"KERNEL=" + file({}), "is empty"},
        {"KERNEL=" + build_folder() + "/loader.elf", "objcopy"},
        {"PAYLOAD=" + build_folder() + "/loader.elf", "objcopy"},
        {"KERNEL=" + file({1}) + " PAYLOAD=" + file(stream_of(18)), "both given"},
        {"KERNEL=" + file(bytes(load_area + 1)), "24,772,609 bytes, more than the 24,772,608"},
        {"PAYLOAD=" + file(stream_of(17)), "17 bytes"},
        {"PAYLOAD=" + file(stream_of(18, 1, 225)), "properties byte 225"},
        {"PAYLOAD=" + file(stream_of(18, size_not_stated)),
         "does); give the raw kernel as KERNEL="},
        {"PAYLOAD=" + file(bytes(18)), "0 bytes); give the raw kernel as KERNEL="},
        {"PAYLOAD=" + file(bytes(load_area + 1)), no_stream},
        {"PAYLOAD=" + file(stream_of(18, (512 << 20) + 1)), no_stream},
        {"PAYLOAD=" + file(stream_of(18, 512 << 20)), "raise LINK_BASE"},
        {"PAYLOAD=" + file(stream_of(18, load_area + 1)), "24,772,609"},
        {"PAYLOAD=" + file(stream_of(18, 0x1'00000005)), "4,294,967,301"},
        {"PAYLOAD=" + file(stream_of(0x7000)) + " LINK_BASE=0x80068000", "overlap"},
        {"PAYLOAD=" + file(stream_of(18, 1, 44)), "workspace of 12,590,296 bytes"}, // lp 4, pb 0
        {"LINK_BASE=", "LINK_BASE has no value"},
        {"LINK_BASE=0x81800002", "misaligned"},
        {"LINK_BASE=0x80060000", "not above"},
        {"LINK_BASE=0xA1800000", "not a cached address"},
        {"LINK_BASE=0x181800000", "not a 32-bit number"},
        {"KERNEL_LOAD_ADDRESS=0x80060400", "multiple of 4,096"},
        {"UART_BASE=0x18020000", "not an uncached address"},
        {"UART_BASE=0xB8020003", "multiple of 4."},
        {"UART_BASE=0xA0100000", "lies in the RAM"},
        {"UART_BASE=0xBFFFFFFC", "no room"},
        {"CACHE_LINE_SIZE=24", "power of two"},
        {"CACHE_LINE_SIZE=256", "power of two"},
        {"RAM_SIZE=32M", "not a 32-bit number"},
        {"RAM_SIZE=0x40000000", "more than the loader can address"},
    };

    // Both images are built beforehand, so that each refusal can be shown to have left them alone.
    const bytes last_image = build_with_payload(stream_of(18)).elf;
    const bytes last_demo = build_image().elf;
    for (const auto& [arguments, words] : cases) {
        const auto [ok, output] = make("image " + arguments);
        // Cuts off the line that make adds about the failed step. What is left has to be a single
        // line.
        const std::string sentence = output.substr(0, output.find("\nmake: ***"));
        EXPECT_FALSE(ok) << arguments;
        EXPECT_TRUE(contains(sentence, words) && !contains(sentence, "\n")) << output;
        EXPECT_EQ(read_file(build_folder() + "/loader.elf"), last_image) << arguments;
        EXPECT_EQ(read_file(build_folder() + "/demo.elf"), last_demo) << arguments;
    }
}

TEST(Build, FailsAndKeepsTheLastImageIfAWriteFails) {
    const std::string kernel = "KERNEL=" + scratch_file("kernel", {1, 2, 3});
    const bytes last_image = build_image(kernel).elf;

    // Only the last step may run, or the limit would stop the linker first.
    const std::string wrap_again =
        make_command(kernel + " -o " + build_folder() + "/obj/mips/loader.bin -o " +
                     build_folder() + "/obj/mips/loader.symbols");

    // A limit in the last block shows only when the file is closed.
    for (const size_t blocks : {size_t{4}, (last_image.size() - 1) / 512}) {
        // Ignoring the signal turns a write beyond the limit into an ordinary error, which the
        // tool can report; otherwise it would be killed. The limit counts blocks of 512 bytes: for
        // a file of 5,000 bytes the larger one is 9 blocks, or 4,608 bytes.
        const auto [ok, output] =
            run_command("trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; " + wrap_again);
        EXPECT_TRUE(!ok && contains(output, "cannot write " + build_folder() + "/loader.elf"))
            << output;
        EXPECT_EQ(read_file(build_folder() + "/loader.elf"), last_image) << blocks;
        // write_file has to remove its draft when it fails.
        EXPECT_FALSE(fs::exists(build_folder() + "/loader.elf.partial"));
    }
}

TEST(Build, KeepsStandInsOutOfTheUsersImageAndCleansThemAll) {
    const std::string folder = scratch("stand-ins");
    // Clears what an earlier run may have left, as the test ends by asking for an empty folder.
    fs::remove_all(folder);
    ASSERT_TRUE(make("KERNEL=" + scratch_file("kernel", {1, 2, 3}), folder).ok);
    const bytes users_image = read_file(folder + "/loader.elf");

    for (const auto& [goal, name] :
         {std::pair{"", "/demo.elf\n"}, {"run", "/demo.elf\n"}, {"bench", "/bench.elf\n"}}) {
        const auto [ok, output] = make(goal, folder);
        EXPECT_TRUE(ok && output.starts_with(folder + name)) << output;
        EXPECT_EQ(read_file(folder + "/loader.elf"), users_image) << goal;
    }

    EXPECT_TRUE(make("clean", folder).ok && fs::is_empty(folder));
}

TEST(Build, AcceptsWhatJustFits) {
    // The stated size fills the load area to the last byte.
    const bytes stream = stream_of(18, load_area);
    // The tool's own sum: the top of the stack, counted from the start of RAM, plus the workspace.
    // One byte less has to be refused.
    const uint32_t ram = build_with_payload(stream).link.at("stack_top") - kseg0 + 31'960;
    EXPECT_NO_THROW(build_with_payload(stream, "RAM_SIZE=" + std::to_string(ram)));
    EXPECT_ANY_THROW(build_with_payload(stream, "RAM_SIZE=" + std::to_string(ram - 1)));

    const std::string low_base = "LINK_BASE=0x80068000";
    const symbol_table link = build_image(low_base).link;
    // What the code and the strings leave of the 0x8000 bytes between the two addresses. A payload
    // of this size ends exactly on the limit, and one more byte moves image_end 32 bytes beyond
    // it.
    const size_t room = 0x8000 - (link.at("payload_start") - link.at("link_base"));
    EXPECT_NO_THROW(build_with_payload(stream_of(room), low_base));
    EXPECT_ANY_THROW(build_with_payload(stream_of(room + 1), low_base));
}

TEST(Build, CleansNothingThroughAFolderNameThatTheShellWouldSplit) {
    // A trailing space and a pattern, which an unquoted rm would take for other names. The dry run
    // keeps the test from deleting anything if the refusal is missing.
    for (const char* folder : {"precious ", "prec*"})
        EXPECT_FALSE(make("--dry-run clean", scratch(folder)).ok) << folder;
}

TEST(Packages, AreNamedForAnImageAndInstalledForARun) {
    // A PATH with little more than a shell, and an apt-get that only echoes.
    const std::string bin = scratch("bin");
    fs::remove_all(bin);
    fs::create_directory(bin);
    // Linked one by one, so that compilers and libraries installed on the host stay out of sight.
    for (const char* program : {"sh", "env", "id"})
        fs::create_symlink("/usr/bin/"s + program, bin + '/' + program);
    // With env in the place of sudo, the command behind it runs without a password or any rights.
    fs::create_symlink("/usr/bin/env", bin + "/sudo");
    fs::permissions(scratch_file("bin/apt-get", bytes_of("#!/bin/sh\necho \"ran: $*\"\n")),
                    fs::perms::owner_all);

    // For an image the script has to fail and name the package, without calling apt-get; for a run
    // it installs by itself.
    const command_result image = run_command("PATH=" + bin + " scripts/packages image");
    EXPECT_TRUE(!image.ok && contains(image.output, "g++-mips-linux-gnu") &&
                !contains(image.output, "ran:"))
        << image.output;
    const command_result run = run_command("PATH=" + bin + " scripts/packages run");
    EXPECT_TRUE(run.ok && contains(run.output, "ran: install") &&
                contains(run.output, "libunicorn-dev"))
        << run.output;
}

// Counts are exact, so a ceiling cannot flake. This one catches tuning that was lost.
TEST(Bench, StaysBelow60InstructionsPerByteOfTheSample) {
    const auto [ok, output] = make("bench");
    const std::string label = "per unpacked byte";
    ASSERT_TRUE(ok && contains(output, label)) << output;
    // stod skips the blanks after the label and stops at the first character that is not part of
    // the number.
    EXPECT_LT(std::stod(output.substr(output.find(label) + label.size())), 60);
}

TEST(Run, SucceedsOnlyIfTheKernelIsEntered) {
    const command_result demo = make("run");
    EXPECT_TRUE(demo.ok && contains(demo.output, "Demo kernel: ")) << demo.output;

    // A repeated match before any output has nothing to copy. The header is in order, so the build
    // accepts the stream and the decoder has to halt on it.
    const bytes damaged = stream_writer().short_rep().finish(1);
    const command_result halt = make("run PAYLOAD=" + scratch_file("damaged", damaged));
    EXPECT_TRUE(!halt.ok && contains(halt.output, "ended in a halt")) << halt.output;

    // This kernel prints nothing and does not end. The run still has to succeed, as entering the
    // kernel is enough.
    const bytes endless{0, 0, 0, 0, 0x10, 0, 0xFF, 0xFE, 0, 0, 0, 0}; // nop; b .-4; nop
    EXPECT_TRUE(make("run KERNEL=" + scratch_file("endless", endless)).ok);
}

} // namespace
} // namespace pelgrun
