// Fuzz target: the PDB line scanner against the C library's sscanf, and the
// PDB line reader against a plain model of its rules.
//
// For every input line:
// - with the format "%*s %*d %99s %99s %99s %99s", wherever that format
//   applies (no NUL byte, no stored token over 99 characters), the scanner
//   and sscanf must give the same verdict (4 fields or not) and, for a
//   record, the same four fields;
// - a stored token over 99 characters makes the line malformed: the scanner
//   stores the tokens before it and stops there, where sscanf with unbounded
//   fields would have gone on;
// - a NUL byte ends the line for scanning: the line scans as its part before
//   the first NUL;
// - read_pdb_line gives the model's kind of line (a fixed-column record, a
//   record passed over, the end of the atoms, a record by white space, or
//   malformed) and, for an atom, the model's four fields; the fixed-column
//   test read from bit masks agrees with the one read byte by byte, and so
//   do the masks and the out-of-line reading of other decimal numbers
//   together with the whole column rule read byte by byte; where the
//   coordinates start and the segment identifier are the model's.

#include "formats/pdb/pdb_record_reader.h"
#include "pairing/elements.h"
#include "pdb_line_model.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using xyzlabel::max_field_length;
using xyzlabel::parse_pdb_atom_line;
using xyzlabel::atom_fields;
using xyzlabel::pdb_record_fields;

[[noreturn]] void fail(const char* what, std::string_view line)
{
    std::fprintf(stderr, "pdb scanner disagrees (%s) on a line of %zu bytes\n", what, line.size());
    std::abort();
}

// sscanf over a NUL-terminated copy of `text`, with fields as long as the
// line, so that no token is cut; returns its count.
struct reference_scan {
    int count = 0;
    std::string fields[4];
};

reference_scan scan_unbounded(const std::string& text)
{
    const std::size_t room = text.size() + 1;
    std::vector<char> a(room, '\0'), b(room, '\0'), c(room, '\0'), d(room, '\0');
    reference_scan scan;
    scan.count = std::sscanf(text.c_str(), "%*s %*d %s %s %s %s", a.data(), b.data(), c.data(), d.data());
    const char* const stored[] = {a.data(), b.data(), c.data(), d.data()};
    for (int i = 0; i < 4 && i < scan.count; ++i)
        scan.fields[i] = stored[i];
    return scan;
}

reference_scan scan_bounded(const std::string& text)
{
    char a[max_field_length + 1] = {}, b[max_field_length + 1] = {}, c[max_field_length + 1] = {},
         d[max_field_length + 1] = {};
    reference_scan scan;
    scan.count = std::sscanf(text.c_str(), "%*s %*d %99s %99s %99s %99s", a, b, c, d);
    const char* const stored[] = {a, b, c, d};
    for (int i = 0; i < 4 && i < scan.count; ++i)
        scan.fields[i] = stored[i];
    return scan;
}

std::string_view field(const atom_fields& fields, int index)
{
    switch (index) {
    case 0: return fields.atom_name;
    case 1: return fields.residue_name;
    case 2: return fields.chain_id;
    default: return fields.residue_seq;
    }
}

void check_line(std::string_view line)
{
    atom_fields fields;
    const int result = parse_pdb_atom_line(line, fields);
    if (result < -1 || result > pdb_record_fields)
        fail("result out of range", line);
    // The masks of the first 32 bytes give what the bytewise rule gives.
    atom_fields bytewise;
    if (xyzlabel::detail::parse_pdb_atom_line_bytewise(line, bytewise) != result)
        fail("count, bytewise", line);
    for (int i = 0; i < result; ++i) {
        if (field(bytewise, i) != field(fields, i))
            fail("field, bytewise", line);
    }

    // A NUL byte ends the line for scanning.
    const std::size_t nul = line.find('\0');
    if (nul != std::string_view::npos) {
        atom_fields before_nul;
        const int cut = parse_pdb_atom_line(line.substr(0, nul), before_nul);
        if (cut != result)
            fail("line cut at its NUL", line);
        for (int i = 0; i < result; ++i) {
            if (field(fields, i) != field(before_nul, i))
                fail("field of the line cut at its NUL", line);
        }
        line = line.substr(0, nul);
    }

    const std::string text(line);
    const reference_scan unbounded = scan_unbounded(text);
    int long_field = -1;
    for (int i = 0; i < unbounded.count && long_field < 0; ++i) {
        if (unbounded.fields[i].size() > max_field_length)
            long_field = i;
    }

    if (long_field < 0) {
        // Where the format with its 99-character fields applies.
        const reference_scan bounded = scan_bounded(text);
        if ((bounded.count == pdb_record_fields) != (result == pdb_record_fields))
            fail("verdict", line);
        if (result == pdb_record_fields) {
            for (int i = 0; i < pdb_record_fields; ++i) {
                if (field(fields, i) != bounded.fields[i])
                    fail("field", line);
            }
        }
        // Below 4 the count itself must match too, except where sscanf
        // reports the end of the line as EOF before its first stored field.
        const int expected = bounded.count < 0 ? -1 : bounded.count;
        if (result != expected && !(expected == -1 && result == 0))
            fail("count", line);
    } else {
        // A stored token over 99 characters: the line is malformed, with the
        // tokens before it stored.
        if (result != long_field)
            fail("count before a long token", line);
        for (int i = 0; i < long_field; ++i) {
            if (field(fields, i) != unbounded.fields[i])
                fail("field before a long token", line);
        }
    }
}

void check_record(std::string_view line)
{
    atom_fields fields;
    const xyzlabel::pdb_line_kind kind = xyzlabel::read_pdb_line(line, fields);
    std::string expected[4];
    std::string element;
    std::size_t coordinates_at = 0;
    std::string segment;
    if (kind != xyzlabel::fuzz_model::read_line(line, expected, element, coordinates_at, segment))
        fail("kind of line", line);
    // The columns read byte by byte, as the masks are held to.
    atom_fields bytewise;
    atom_fields masks;
    const bool fixed = xyzlabel::detail::read_fixed_columns(line, masks);
    if (fixed != xyzlabel::detail::read_fixed_columns_bytewise(line, bytewise))
        fail("fixed-column test, bytewise", line);
    for (int i = 0; fixed && i < pdb_record_fields; ++i) {
        if (field(masks, i) != field(bytewise, i))
            fail("fixed-column field, bytewise", line);
    }
    // And the whole column rule read byte by byte, which the masks and the
    // out-of-line reading of other numbers are held to together.
    atom_fields reference;
    const bool columns = xyzlabel::detail::read_columns_bytewise(line, reference);
    atom_fields decimal;
    if (columns != (fixed || xyzlabel::detail::read_decimal_columns(line, decimal)))
        fail("column rule, bytewise", line);
    const atom_fields& read = fixed ? masks : decimal;
    for (int i = 0; columns && i < pdb_record_fields; ++i) {
        if (field(read, i) != field(reference, i))
            fail("column field, bytewise", line);
    }
    if (columns && (read.coordinates_at != reference.coordinates_at || read.element != reference.element))
        fail("coordinate or element columns, bytewise", line);
    if (kind != xyzlabel::pdb_line_kind::atom)
        return;
    for (int i = 0; i < pdb_record_fields; ++i) {
        if (field(fields, i) != expected[i])
            fail("field of a record", line);
    }
    if (fields.element != element)
        fail("element of a record", line);
    if ((coordinates_at == std::string_view::npos ? atom_fields::no_coordinate_columns : coordinates_at) !=
        fields.coordinates_at)
        fail("where the coordinates start", line);
    if (xyzlabel::segment_identifier(line, fields) != segment)
        fail("segment identifier", line);
    // The element against the XYZ tokens that matter: symbols in both
    // cases, numbers, the atom name.
    const std::vector<std::string> tokens = {"C", "c", "CA", "Ca", "Cl", "N", "O", "H", "D", "t", "6", "20", "119",
                                             "X", std::string(fields.atom_name), std::string(fields.element)};
    for (const std::string& token : tokens) {
        if (xyzlabel::elements_agree(token, fields) !=
            xyzlabel::fuzz_model::elements_agree(token, expected[0], element))
            fail("elements of a pair", line);
    }
    // Every field lies within its line, whose reader keeps bytes readable
    // past its end for the label's block copies.
    for (int i = 0; i < pdb_record_fields; ++i) {
        const std::string_view f = field(fields, i);
        if (f.data() < line.data() || f.data() + f.size() > line.data() + line.size())
            fail("field within its line", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_line(input);
    // A line read from a file holds a line feed only at its end.
    const std::size_t feed = input.find('\n');
    check_record(feed == std::string_view::npos ? input : input.substr(0, feed + 1));
    return 0;
}
