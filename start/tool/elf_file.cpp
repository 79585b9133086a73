/*
 * Builds a big-endian 32-bit MIPS executable in memory around a raw image. Space for the ELF and
 * program headers is set aside first; append then adds the image, the symbol table, the two string
 * tables and the section table, and returns where each landed. Those places go into the section
 * headers and at last into the two headers at the front, which is why they are copied in at the
 * end. Numbers pass through half or word on their way into the file.
 */
#include "start/tool/elf_file.h"

#include <elf.h>
#include <endian.h>

#include <cstring>
#include <string_view>

namespace pelgrun {
namespace {

using namespace std::string_view_literals;

// These are indexes into the sections array in wrap_in_elf and go into the file as section
// numbers, so both must keep the same order.
enum section : uint16_t { no_section, text, symtab, strtab, shstrtab, section_count };

// The leading NUL makes offset 0 the empty name. The sv suffix keeps the embedded NULs in the
// length, which a plain C string would end at.
constexpr auto section_names = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;
constexpr auto symbol_names = "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                              "_binary_loader_bin_end\0"sv;
// ELF wants local symbols ahead of global ones; the null symbol and the section symbol take
// indexes 0 and 1.
constexpr uint32_t first_global_symbol = 2;

// File fields are big-endian whatever the host is.
Elf32_Half half(size_t value) {
    return htobe16(static_cast<uint16_t>(value));
}
Elf32_Word word(size_t value) {
    return htobe32(static_cast<uint32_t>(value));
}

struct extent {
    size_t offset, size;
};

// Pads with zeros up to the alignment, then copies. After the 52 + 32 bytes of headers, an
// alignment of 0x1000 puts the image at offset 4,096.
extent append(bytes& file, const void* data, size_t size, size_t alignment) {
    const size_t offset = (file.size() + alignment - 1) / alignment * alignment;
    file.resize(offset + size);
    std::memcpy(file.data() + offset, data, size);
    return {offset, size};
}

Elf32_Sym global_symbol(std::string_view name, size_t value, uint16_t section) {
    // The offset of the name in the table is what ELF stores: "startup" is at 1,
    // "_binary_loader_bin_size" at 9. A name has to be in symbol_names to be found.
    return {.st_name = word(symbol_names.find(name)),
            .st_value = word(value),
            .st_size = 0,
            .st_info = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE),
            .st_other = STV_DEFAULT,
            .st_shndx = half(section)};
}

Elf32_Shdr section_header(std::string_view name, uint32_t type, extent place, size_t alignment) {
    Elf32_Shdr header{};
    header.sh_name = word(section_names.find(name));
    header.sh_type = word(type);
    header.sh_offset = word(place.offset);
    header.sh_size = word(place.size);
    header.sh_addralign = word(alignment);
    return header;
}

} // namespace

bytes wrap_in_elf(const bytes& image, uint32_t load_address) {
    const Elf32_Sym symbols[] = {
        {},
        {0, word(load_address), 0, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), STV_DEFAULT, half(text)},
        global_symbol("startup", load_address, text),
        global_symbol("_binary_loader_bin_size", image.size(), SHN_ABS),
        global_symbol("_binary_loader_bin_start", load_address, text),
        global_symbol("_binary_loader_bin_end", load_address + image.size(), text),
    };

    bytes file(sizeof(Elf32_Ehdr) + sizeof(Elf32_Phdr)); // filled in last
    const extent segment = append(file, image.data(), image.size(), segment_alignment);

    // A braced list is evaluated from left to right, so the append calls inside it also fix the
    // order of the tables in the file.
    Elf32_Shdr sections[section_count] = {
        {},
        section_header(".text", SHT_PROGBITS, segment, 1),
        section_header(".symtab", SHT_SYMTAB, append(file, symbols, sizeof symbols, 4), 4),
        section_header(".strtab", SHT_STRTAB,
                       append(file, symbol_names.data(), symbol_names.size(), 1), 1),
        section_header(".shstrtab", SHT_STRTAB,
                       append(file, section_names.data(), section_names.size(), 1), 1),
    };
    sections[text].sh_flags = word(SHF_ALLOC | SHF_EXECINSTR);
    sections[text].sh_addr = word(load_address);
    // A symbol table's link names the section that holds its strings, and its info gives the index
    // of the first symbol that is not local.
    sections[symtab].sh_link = word(strtab);
    sections[symtab].sh_info = word(first_global_symbol);
    sections[symtab].sh_entsize = word(sizeof(Elf32_Sym));
    const extent section_table = append(file, sections, sizeof sections, 4);

    const Elf32_Ehdr header{
        .e_ident = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT},
        .e_type = half(ET_EXEC),
        .e_machine = half(EM_MIPS),
        .e_version = word(EV_CURRENT),
        .e_entry = word(load_address),
        .e_phoff = word(sizeof(Elf32_Ehdr)),
        .e_shoff = word(section_table.offset),
        .e_flags = 0,
        .e_ehsize = half(sizeof(Elf32_Ehdr)),
        .e_phentsize = half(sizeof(Elf32_Phdr)),
        .e_phnum = half(1),
        .e_shentsize = half(sizeof(Elf32_Shdr)),
        .e_shnum = half(section_count),
        .e_shstrndx = half(shstrtab),
    };
    const Elf32_Phdr program{
        .p_type = word(PT_LOAD),
        .p_offset = word(segment.offset),
        .p_vaddr = word(load_address),
        .p_paddr = word(load_address),
        .p_filesz = word(segment.size),
        .p_memsz = word(segment.size),
        .p_flags = word(PF_R | PF_X),
        .p_align = word(segment_alignment),
    };
    // By now the vector has stopped growing, so these copies land in the final buffer.
    std::memcpy(file.data(), &header, sizeof header);
    std::memcpy(file.data() + sizeof header, &program, sizeof program);
    return file;
}

} // namespace pelgrun
