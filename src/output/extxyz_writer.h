#ifndef XYZLABEL_EXTXYZ_WRITER_H
#define XYZLABEL_EXTXYZ_WRITER_H

// The extended XYZ form (-f extxyz): each frame's count line, a comment line
// that names the columns (Properties) with the labels as four columns of
// strings, and per atom the element, the XYZ line's values as written and
// the label fields, as ASE, OVITO and the machine-learning potential tools
// read it.

#include "formats/pdb/pdb_record_reader.h"
#include "formats/xyz/xyz_frame_reader.h"
#include "formats/xyz/xyz_line_reader.h"
#include "io/output_writer.h"
#include "pairing/elements.h"
#include "simd_masks.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xyzlabel {

class line_reader;
struct merge_settings;

// The label columns, after the XYZ line's own: the atom name, the residue
// name, the residue number with its insertion code, and the chain, each a
// string (S), so that ASE reads each into an array of atoms.arrays under
// its name. The residue number is a string too: "52A" and hybrid-36
// numbers are no integers.
inline constexpr std::string_view extxyz_label_columns[] = {"atom_name", "residue_name", "residue_number",
                                                            "chain"};

// Appends the Properties value of a frame: species:S:1:pos:R:3, `further`
// (the input's own further columns, each with the ':' before it, as
// column_list gives them) and the label columns.
void append_extxyz_properties(std::string& to, std::string_view further);

// A field that is empty is written as this, so that a reader that splits
// atom lines at white space keeps the column (a blank chain); white space
// within a field (which no per-atom value may hold) is written as '_'.
inline constexpr char extxyz_empty_field = '.';
inline constexpr char extxyz_blank_in_field = '_';

// The number of bits set in `bits`, by halves, quarters and bytes: the
// processors that xyzlabel is built for need not have an instruction for it.
constexpr std::uint64_t bits_set(std::uint64_t bits)
{
    bits -= bits >> 1 & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + (bits >> 2 & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return bits * 0x0101010101010101 >> 56;
}

// The number of values in `values`: its runs of bytes other than white space
// (split_xyz_atom_line's). The 64 bytes after its end must be readable, as
// they are in a line of a line_reader.
inline std::uint64_t count_values(std::string_view values)
{
    std::uint64_t count = 0;
    std::uint64_t carry = 0;  // whether the last byte before the window was part of a value
    const char* const text = values.data();
    for (std::size_t at = 0; at < values.size(); at += 64) {
        const std::size_t left = values.size() - at;
        // The blocks of 16 that the bytes reach: most lines' values end
        // within the first three.
        std::uint64_t white = simd::white_space<32>(text + at);
        if (left > 32)
            white |= std::uint64_t{simd::white_space<16>(text + at + 32)} << 32;
        if (left > 48)
            white |= std::uint64_t{simd::white_space<16>(text + at + 48)} << 48;
        const std::uint64_t within = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
        const std::uint64_t bytes = ~white & within;
        count += bits_set(bytes & ~(bytes << 1 | carry));
        carry = bytes >> 63;
    }
    return count;
}

// The species of a pair: the symbol of pair_element_number, X for none. The
// common record, whose element columns hold one capital letter that is an
// element, gives its own.
inline std::string_view extxyz_species(std::string_view xyz_token, const atom_fields& fields)
{
    // The capital letters that are symbols of an element by themselves, as
    // bits from 'A'; D and T are not: they are written as H.
    constexpr std::uint32_t one_letter_symbols = [] {
        std::uint32_t bits = 0;
        for (const char c : std::string_view("BCFHIKNOPSUVWY"))
            bits |= std::uint32_t{1} << (c - 'A');
        return bits;
    }();
    const std::string_view element = fields.element;
    if (element.size() == 1) {
        const auto letter = static_cast<unsigned>(static_cast<unsigned char>(element[0]) - 'A');
        if (letter < 26 && (one_letter_symbols >> letter & 1) != 0)
            return element;
    }
    return element_symbol(pair_element_number(xyz_token, fields));
}

// Writes one atom line: `species` filled with blanks to `species_columns`
// (the columns of the XYZ line's first token; a longer species is written
// whole), `values` (the XYZ line after its first token) as written but for
// its line feed, the label columns of `fields`, and the line feed when
// `values` ends with one. The fields and the values must be readable 64
// bytes past their end, as the lines of a line_reader are.
void write_extxyz_atom_line(output_writer& out, std::string_view species, std::size_t species_columns,
                            std::string_view values, const atom_fields& fields);

// The extended XYZ form, a writer over the paired stream (merge_loop.h).
// Per frame: the count line as read (without a byte order mark); a comment
// line that is the title with its Properties value replaced, where the
// title is wholly key=value pairs (read_extended_comment), so that Lattice,
// pbc, energy and the rest are kept; otherwise Properties and the title as
// the value of `comment`. Per pair: write_extxyz_atom_line, the species
// being the pair's element (pair_element_number), X where the files name
// none.
//
// Throws run_failure for a first frame without a count line, a Properties
// value that does not begin with species:S:1:pos:R:3 or names a label
// column, and an atom line whose number of values is not what the frame's
// columns give (three for a frame without Properties).
class extxyz_writer {
public:
    static constexpr bool copies_records = false;
    static constexpr bool writes_every_atom_line = true;

    extxyz_writer(output_writer& out, const merge_settings& settings) : out_(out), settings_(settings) {}

    void count_line(const xyz_frame_start& start);
    void title_line(std::string_view line, std::int64_t line_number);
    void begin_frame(std::int64_t) {}
    template <typename Record>
    void pair(const xyz_atom_line& atom, const Record& record, std::int64_t xyz_line_number)
    {
        // The values run from the end of the first token to the end of
        // the line, which is where the coordinates end.
        const char* const line = atom.coordinates.data() - atom.element_field;
        const char* const values_at = atom.element_token.data() + atom.element_token.size();
        const std::string_view values(values_at, static_cast<std::size_t>(atom.coordinates.data() +
                                                                          atom.coordinates.size() - values_at));
        const std::uint64_t count = count_values(values);
        if (count != values_) [[unlikely]]
            report_values(xyz_line_number, count);
        write_extxyz_atom_line(out_, extxyz_species(atom.element_token, record.fields),
                               static_cast<std::size_t>(values_at - line), values, record.fields);
    }
    void end_frame() {}

private:
    [[noreturn]] void report_values(std::int64_t xyz_line_number, std::uint64_t count) const;

    output_writer& out_;
    const merge_settings& settings_;
    // The values each atom line of the frame has after its species.
    std::uint64_t values_ = 3;
    // Kept from frame to frame, so that a frame allocates nothing once the
    // longest title has been seen: the comment line, the input's Properties
    // value unquoted, and the one written.
    std::string comment_;
    std::string input_columns_;
    std::string columns_;
};

// Writes the extended XYZ form of the XYZ file `xyz` labelled from the PDB
// file `pdb` (merge_frames with an extxyz_writer).
void write_extxyz(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings);

}  // namespace xyzlabel

#endif
