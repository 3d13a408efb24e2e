/*
 * Tests the extxyz writer at three levels: the word helpers bits_set and count_values, checked
 * against std::popcount and a bytewise reference; the choice of species from an XYZ token and a
 * PDB record's fields; and whole lines and frames. Atom lines are written through a 131072-byte
 * buffer and a 64-byte one, and the two outputs must match byte for byte. Frames go through
 * write_extxyz, which reads two line_readers in step. A run_failure is caught, so each case checks
 * both the error message and the bytes already written before it.
 */
#include "output/extxyz_writer.h"

#include "io/line_reader.h"
#include "io/output_writer.h"
#include "pairing/merge_loop.h"
#include "program/run_failure.h"
#include "support/padded_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

using namespace std::string_literals;
using testing::padded_line;

// bits_set is checked against std::popcount on 10000 words from a fixed seed, so any failure can
// be replayed exactly.
TEST(extxyz_writer, counts_bits_as_the_processor_does)
{
    std::mt19937_64 random(31);
    // Even rounds use raw words, with about 32 set bits on average. Odd rounds AND three words
    // together, so each bit is set with probability 1/8, about 8 bits per word.
    for (int round = 0; round < 10000; ++round) {
        // Sparse and dense words alike.
        const std::uint64_t bits = round % 2 == 0 ? random() : random() & random() & random();
        // The failing word is streamed into the message, so it can be traced by hand.
        ASSERT_EQ(bits_set(bits), static_cast<std::uint64_t>(std::popcount(bits))) << bits;
    }
    // These are the two extremes: every bit set gives 64, and no bit set gives 0.
    EXPECT_EQ(bits_set(~std::uint64_t{0}), 64u);
    EXPECT_EQ(bits_set(0), 0u);
}

// The values of a text one byte at a time: the reference for count_values.
std::uint64_t count_values_bytewise(std::string_view text)
{
    // count is the number of runs of value bytes, not the number of value bytes.
    std::uint64_t count = 0;
    bool in_value = false;
    for (const char c : text) {
        // Any byte that simd::is_white_space does not classify as white space counts as part of a
        // value.
        const bool value_byte = !simd::is_white_space(c);
        // The bool adds 1 only at the first byte of a run. For " a bc", 'a' adds 1, the blank
        // resets in_value, 'b' adds 1 and 'c' adds nothing, giving 2.
        count += value_byte && !in_value;
        in_value = value_byte;
    }
    return count;
}

// On random texts shorter and longer than the windows of 16, 32, 48 and 64
// bytes, values across the windows' edges, and the bytes past the text
// ('#', which would be a value) never counted.
TEST(extxyz_writer, counts_values_as_the_bytewise_rule_does)
{
    // A fixed seed makes all 100000 random texts repeat on every run.
    std::mt19937 random(531);
    // pick(below) returns an int spread evenly over 0 to below - 1.
    const auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    // The "\0"s literal keeps its NUL byte, because a plain "\0" would become an empty
    // std::string. The 15-byte and 40-byte pieces push values and blanks across the window edges.
    const std::string pieces[] = {" ", "  ", "\t", "\r", "\v", "\f", "\n", "1.5", "-12.345678", "x", "\0"s,
                                  std::string(15, '7'), std::string(40, ' ')};
    for (int round = 0; round < 100000; ++round) {
        std::string text;
        // There are 0 to 29 pieces, so a text runs from empty up to 29 * 40 = 1160 bytes.
        const int count = pick(30);
        for (int i = 0; i < count; ++i)
            text += pieces[pick(static_cast<int>(std::size(pieces)))];
        const padded_line line(text);
        // PrintToString escapes the control and NUL bytes, so the failing text shows up readably.
        ASSERT_EQ(count_values(line.view), count_values_bytewise(text)) << ::testing::PrintToString(text);
    }
}

// The species: the record's element columns, or the XYZ token where it is
// an element and not the record's atom name of two letters or more, or X.
TEST(extxyz_writer, gives_each_pair_its_element)
{
    // Each case gives the XYZ token, the record's element columns, the record's atom name and the
    // species expected back.
    struct species_case {
        std::string_view token, element, atom_name, species;
    };
    const species_case cases[] = {
        {"C", "C", "CA", "C"},     // the common record
        {"CA", "C", "CA", "C"},    // an atom name as the token, the element columns decide
        {"O", "O", "O", "O"},      {"H", "H", "HD21", "H"}, {"X", "N", "N", "N"},
        {"Fe", "FE", "FE", "Fe"},  // two letters, written as the symbol is
        {"C", "c", "CA", "C"},     // element columns in small letters
        {"O", "D", "D1", "H"},     // deuterium and tritium are hydrogen
        {"C", "T", "T1", "H"},     {"D", "", "HD1", "H"},
        {"C", "", "CA", "C"},      // no element columns: the token
        {"Cl", "", "CL1", "Cl"},   // the start of the atom name is no atom name
        {"N", "", "N", "N"},       // a one-letter token that is the atom name
        {"Ca", "", "CA", "X"},     // an atom name where the element goes: which is it?
        {"CD", "", "CD", "X"},     {"Zn", "", "ZN", "X"},
        {"6", "", "C1", "X"},      // a number may be an atom type
        {"Bq", "", "X1", "X"},     {"X", "", "X", "X"},
        {"C", " 1", "CA", "C"},    // a line number where the element goes
        {"C", "A", "CA", "C"},     // a capital that is no element
        {"Q", "Q", "Q", "X"},
    };
    for (const species_case& c : cases) {
        // atom_fields takes the atom name, residue name, chain and sequence in that order. The
        // element is not in the braced list, so it is set after construction.
        atom_fields fields{c.atom_name, "ALA", "A", "1"};
        fields.element = c.element;
        EXPECT_EQ(extxyz_species(c.token, fields), c.species)
            << c.token << " " << c.element << " " << c.atom_name;
    }
}

// Each case gives one XYZ atom line, split into the species to write and the rest of the line,
// along with the record fields whose labels it gets.
struct atom_line_case {
    const char* what;
    std::string species;
    // This is the width of the token in the XYZ line. The species is padded with blanks up to this
    // width, so "X" with 20 gives "X" and 19 blanks, and a species wider than it is written
    // unpadded.
    std::size_t species_columns;
    // This is everything after the token, line feed included. The line feed moves to the end,
    // after the labels.
    std::string values;
    std::string atom_name, residue_name, residue_seq, chain;
    std::string expected;
};

// gtest prints only the case's description when it names a failing parameter.
std::ostream& operator<<(std::ostream& os, const atom_line_case& c) { return os << c.what; }

class extxyz_atom_line_table : public ::testing::TestWithParam<atom_line_case> {};

// Each case through the writer's whole buffer, where the line is written
// as blocks, and through a buffer too small for that, piece by piece: both
// must give the same bytes.
TEST_P(extxyz_atom_line_table, writes_the_species_the_values_and_the_label_columns)
{
    const atom_line_case& c = GetParam();
    // fields holds views into these padded lines, so they must outlive every write in the loop.
    const padded_line species(c.species), values(c.values), atom_name(c.atom_name), residue_name(c.residue_name),
        residue_seq(c.residue_seq), chain(c.chain);
    const atom_fields fields{atom_name.view, residue_name.view, chain.view, residue_seq.view};
    // The buffer is 131072 bytes on the first pass and 64 on the second.
    for (const std::size_t buffer : {std::size_t{1} << 17, std::size_t{64}}) {
        SCOPED_TRACE(buffer);
        string_sink sink;
        output_writer out(sink, buffer, line_end::lf);
        // The lines before and after check that the atom line neither swallows nor leaves stray
        // bytes at its edges.
        out.write("previous line\n");
        write_extxyz_atom_line(out, species.view, c.species_columns, values.view, fields);
        out.write("next line\n");
        // sink.text is read only after flush, once the writer has handed over what it still held.
        out.flush();
        EXPECT_EQ(sink.text, "previous line\n" + c.expected + "next line\n");
    }
}

// This is 2 + 70 + 5 = 77 bytes with its line feed, more than one 64-byte window.
const std::string long_values = "  " + std::string(70, '1') + " 2 3\n";

// The expected lines follow one rule. They give the species padded to its columns, then the values
// byte for byte without their line feed, then a blank. After that come atom name, residue name,
// sequence and chain, each with '.' for empty and '_' for white space. A line feed comes last, and
// only when the values had one.
INSTANTIATE_TEST_SUITE_P(
    extxyz_writer, extxyz_atom_line_table,
    ::testing::Values(
        atom_line_case{"the common line", "N", 1, "            -1.113000    0.580000    0.830000\n", "N", "ALA", "1",
                       "A", "N            -1.113000    0.580000    0.830000 N ALA 1 A\n"},
        atom_line_case{"a species wider than the token", "Cl", 1, " 1 2 3\n", "CL", "CL", "101", "B",
                       "Cl 1 2 3 CL CL 101 B\n"},
        atom_line_case{"a token wider than the species", "C", 2, " 1 2 3\n", "CA", "GLY", "2", "A",
                       "C  1 2 3 CA GLY 2 A\n"},
        atom_line_case{"empty fields keep their columns", "O", 1, " 0 0 0\n", "O", "", "7", "",
                       "O 0 0 0 O . 7 .\n"},
        atom_line_case{"fields of 15 bytes", "H", 1, " 0 0 0\n", std::string(15, 'H'), std::string(15, 'T'),
                       std::string(15, '1'), std::string(15, 'P'),
                       "H 0 0 0 " + std::string(15, 'H') + " " + std::string(15, 'T') + " " + std::string(15, '1') +
                           " " + std::string(15, 'P') + "\n"},
        atom_line_case{"white space within a field", "C", 1, " 1 2 3\n", "C 1", "A\tB", "1", "\t",
                       "C 1 2 3 C_1 A_B 1 _\n"},
        // Below the blank but no white space: written as it is.
        atom_line_case{"a control byte in a field", "C", 1, " 1 2 3\n", "C\001", "ALA", "1", "A",
                       "C 1 2 3 C\001 ALA 1 A\n"},
        atom_line_case{"a field of 16 bytes and more", "C", 1, " 1 2 3\n", std::string(16, 'N'),
                       std::string(30, 'R'), "1", "A",
                       "C 1 2 3 " + std::string(16, 'N') + " " + std::string(30, 'R') + " 1 A\n"},
        atom_line_case{"values of 64 bytes", "C", 1, " " + std::string(62, '1') + " \n", "C", "ALA", "1", "A",
                       "C " + std::string(62, '1') + "  C ALA 1 A\n"},
        atom_line_case{"values past 64 bytes", "C", 1, long_values, "C", "ALA", "1", "A",
                       "C" + long_values.substr(0, long_values.size() - 1) + " C ALA 1 A\n"},
        atom_line_case{"a token of 16 columns", "X", 16, " 1 2 3\n", "C", "ALA", "1", "A",
                       "X" + std::string(15, ' ') + " 1 2 3 C ALA 1 A\n"},
        atom_line_case{"a token past 16 columns", "X", 20, " 1 2 3\n", "C", "ALA", "1", "A",
                       "X" + std::string(19, ' ') + " 1 2 3 C ALA 1 A\n"},
        atom_line_case{"tabs, blanks and carriage returns in the values kept", "C", 3, "\t1.5 \t2.5\r3.5  \n", "C",
                       "ALA", "1", "A", "C  \t1.5 \t2.5\r3.5   C ALA 1 A\n"},
        atom_line_case{"the last line, without a line feed", "C", 1, " 1 2 3", "C", "ALA", "1", "A",
                       "C 1 2 3 C ALA 1 A"}));

// The words of a line, split at white space as a reader of the columns
// splits it.
std::vector<std::string> words_of(std::string_view line)
{
    // A run of white space ends at most one word, because an empty word is never pushed.
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        if (simd::is_white_space(c)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // A line that does not end in white space still keeps its last word, as in "C 1 2" giving
    // three words.
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Random lines and fields, white space and bytes below the blank among
// them, fields empty and wider than a block, values longer than one: the
// blocks and the pieces give the same bytes, and a reader that splits the
// line at white space finds the species, the values, then one word for
// each field.
TEST(extxyz_writer, every_field_is_one_word_after_the_values)
{
    // A fixed seed makes all 20000 rounds repeat.
    std::mt19937 random(4711);
    const auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    const std::string field_pieces[] = {"C", "A", "1", "HD21", " ", "\t", "\001", "\0"s, "LYS", std::string(9, 'Z')};
    const std::string value_pieces[] = {" ", "\t", "1.5", "-0.25", "x", std::string(30, ' '), "\r"};
    // This joins pick(most) random pieces, 0 to most - 1 of them, so any field or value text may
    // be empty.
    const auto random_text = [&](const auto& pieces, int most) {
        std::string text;
        for (int i = pick(most); i > 0; --i)
            text += pieces[pick(static_cast<int>(std::size(pieces)))];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string species = pick(2) == 0 ? "C" : "Cl";
        // The token width runs from 1 to 20, around and past the 16 columns the table covers.
        const std::size_t species_columns = 1 + static_cast<std::size_t>(pick(20));
        // The leading blank keeps the first value apart from the species. One case in four leaves
        // off the line feed, like the file's last line.
        const std::string values = " " + random_text(value_pieces, 12) + (pick(4) == 0 ? "" : "\n");
        std::string field_text[4];
        for (std::string& field : field_text) {
            field = random_text(field_pieces, 4);
            // Trimmed as the records reader leaves them.
            while (!field.empty() && field.front() == ' ')
                field.erase(0, 1);
            // Only blanks are trimmed, so a tab, a control byte or a NUL may still start or end a
            // field.
            while (!field.empty() && field.back() == ' ')
                field.pop_back();
        }
        const padded_line species_line(species), values_line(values), atom_name(field_text[0]),
            residue_name(field_text[1]), residue_seq(field_text[2]), chain(field_text[3]);
        const atom_fields fields{atom_name.view, residue_name.view, chain.view, residue_seq.view};
        std::string written[2];
        // Path 0 uses the 131072-byte buffer and path 1 the 64-byte one.
        for (int path = 0; path < 2; ++path) {
            string_sink sink;
            output_writer out(sink, path == 0 ? std::size_t{1} << 17 : std::size_t{64}, line_end::lf);
            write_extxyz_atom_line(out, species_line.view, species_columns, values_line.view, fields);
            out.flush();
            written[path] = sink.text;
        }
        ASSERT_EQ(written[0], written[1]);
        // The species padding adds only blanks, so splitting species, blank and values gives the
        // same words the written line starts with.
        std::vector<std::string> expected = words_of(species + " " + values);
        for (const std::string& field : field_text) {
            // An empty field must still give one word, '.', and each white space byte inside a
            // field becomes '_'.
            std::string word = field.empty() ? "." : field;
            for (char& c : word)
                c = simd::is_white_space(c) ? '_' : c;
            expected.push_back(word);
        }
        ASSERT_EQ(words_of(written[0]), expected) << ::testing::PrintToString(written[0]);
        // The written line ends in a line feed exactly when the values did.
        EXPECT_EQ(written[0].back() == '\n', values.back() == '\n');
    }
}

// --- The frames, through the paired stream -----------------------------------

struct frames_result {
    // This is all the sink received, including lines written before a failure.
    std::string output;
    std::string message;  // empty when the run went to its end
};

// Both readers and the writer use the same block_size, so the 64-byte case crosses block edges
// inside lines.
frames_result write_frames(const std::string& xyz_text, const std::string& pdb_text, std::size_t block_size,
                           bool check_elements = true)
{
    string_source xyz_source(xyz_text), pdb_source(pdb_text);
    line_reader xyz(xyz_source, block_size), pdb(pdb_source, block_size);
    string_sink sink;
    output_writer out(sink, block_size, line_end::lf);
    frames_result result;
    try {
        // The two names are the ones error messages quote. check_elements decides whether each
        // token's element is compared with its record's.
        write_extxyz(xyz, pdb, out, {"mol.xyz", "mol.pdb", check_elements});
    } catch (const run_failure& failure) {
        result.message = failure.message();
    }
    // flush runs after a caught failure too, so the frames written before the error reach
    // result.output.
    out.flush();
    result.output = sink.text;
    return result;
}

// The REMARK and END lines are no atoms. The three ATOM and HETATM records pair in order with the
// three XYZ lines.
const std::string pdb_text =
    "REMARK   1 THREE ATOMS\n"
    "ATOM      1  N   ALA A   1      -2.983   1.458   0.112  1.00  0.00           N\n"
    "ATOM      2  CA  ALA A   1      -1.530   1.401   0.054  1.00  0.00           C\n"
    "HETATM    3  O   HOH     7       0.000   0.000   0.000  1.00  0.00           O\n"
    "END\n";
// The HOH record has a blank chain, so its label ends in '.'.
const std::string labels[] = {" N ALA 1 A", " CA ALA 1 A", " O HOH 7 ."};
// This is the Properties value written when a title gives no columns: species and pos first, then
// the four label columns.
const std::string columns = "species:S:1:pos:R:3:atom_name:S:1:residue_name:S:1:residue_number:S:1:chain:S:1";
// Columns a title gives, here forces, sit between pos and the label columns.
const std::string with_forces =
    "species:S:1:pos:R:3:forces:R:3:atom_name:S:1:residue_name:S:1:residue_number:S:1:chain:S:1";

// These are three XYZ atom lines, each with after_* appended to its values, such as forces.
std::string atoms(const std::string& after_n = "", const std::string& after_c = "", const std::string& after_o = "")
{
    return "N -2.983 1.458 0.112" + after_n + "\nC -1.530 1.401 0.054" + after_c + "\nO 0 0 0" + after_o + "\n";
}

// These are the lines write_extxyz should give for atoms(): each line followed by its record's
// label.
std::string labelled(const std::string& after_n = "", const std::string& after_c = "", const std::string& after_o = "")
{
    return "N -2.983 1.458 0.112" + after_n + labels[0] + "\nC -1.530 1.401 0.054" + after_c + labels[1] +
           "\nO 0 0 0" + after_o + labels[2] + "\n";
}

// message is empty for a run expected to reach its end.
struct frames_case {
    const char* what;
    std::string xyz;
    std::string expected;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const frames_case& c) { return os << c.what; }

class extxyz_frames_table : public ::testing::TestWithParam<frames_case> {};

TEST_P(extxyz_frames_table, writes_each_frame_with_its_columns_or_refuses)
{
    const frames_case& c = GetParam();
    for (const std::size_t block_size : {std::size_t{64}, std::size_t{1} << 17}) {
        SCOPED_TRACE(block_size);
        const frames_result result = write_frames(c.xyz, pdb_text, block_size);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.output, c.expected);
    }
}

// These are three extra values per atom, matching forces:R:3 in ase_title.
const std::string forces = " 0.1 0.2 0.3";
const std::string ase_title = "Lattice=\"10.0 0.0 0.0 0.0 10.0 0.0 0.0 0.0 10.0\" "
                              "Properties=species:S:1:pos:R:3:forces:R:3 energy=-1.5 pbc=\"T T T\"";
// Only the Properties value changes. The lattice, energy and pbc pairs are kept in place.
const std::string ase_title_written = "Lattice=\"10.0 0.0 0.0 0.0 10.0 0.0 0.0 0.0 10.0\" Properties=" +
                                      with_forces + " energy=-1.5 pbc=\"T T T\"";

INSTANTIATE_TEST_SUITE_P(
    extxyz_writer, extxyz_frames_table,
    ::testing::Values(
        frames_case{"a title of words, kept as the comment", "3\nthree atoms, E = -1.5\n" + atoms(),
                    "3\nProperties=" + columns + " comment=\"three atoms, E = -1.5\"\n" + labelled(), ""},
        frames_case{"a title of one word", "3\nwater\n" + atoms(),
                    "3\nProperties=" + columns + " comment=water\n" + labelled(), ""},
        frames_case{"a blank title", "3\n \t\n" + atoms(), "3\nProperties=" + columns + "\n" + labelled(), ""},
        frames_case{"quotes and backslashes in the title", "3\nsay \"hi\" \\o/\n" + atoms(),
                    "3\nProperties=" + columns + " comment=\"say \\\"hi\\\" \\\\o/\"\n" + labelled(), ""},
        frames_case{"a frame without atoms or title", "0", "0\nProperties=" + columns + "\n", ""},
        frames_case{"the count line as read, but for a byte order mark", "\xef\xbb\xbf 3 \nt\n" + atoms(),
                    " 3 \nProperties=" + columns + " comment=t\n" + labelled(), ""},
        frames_case{"an extended title: its pairs kept, its columns too", "3\n" + ase_title + "\n" +
                    atoms(forces, forces, forces), "3\n" + ase_title_written + "\n" + labelled(forces, forces, forces),
                    ""},
        frames_case{"pairs without Properties", "3\n  energy=-1.5 step=3\n" + atoms(),
                    "3\nProperties=" + columns + "   energy=-1.5 step=3\n" + labelled(), ""},
        frames_case{"a quoted Properties value that stays quoted",
                    "3\nProperties=\"species:S:1:pos:R:3:my\\ force:R:3\"\n" + atoms(forces, forces, forces),
                    "3\nProperties=\"species:S:1:pos:R:3:my force:R:3:atom_name:S:1:residue_name:S:1:"
                    "residue_number:S:1:chain:S:1\"\n" +
                        labelled(forces, forces, forces),
                    ""},
        frames_case{"each frame its own columns", "3\nstep 1\n" + atoms() + "3\n" + ase_title + "\n" +
                    atoms(forces, forces, forces),
                    "3\nProperties=" + columns + " comment=\"step 1\"\n" + labelled() + "3\n" + ase_title_written +
                        "\n" + labelled(forces, forces, forces),
                    ""},
        frames_case{"the last line without a line feed", "3\nt\n" + atoms().substr(0, atoms().size() - 1),
                    "3\nProperties=" + columns + " comment=t\n" + labelled().substr(0, labelled().size() - 1), ""},
        // Refused, with what was written before kept.
        frames_case{"no count line", "three atoms\n" + atoms(), "",
                    "Error: the first line of 'mol.xyz' is no atom count, which the extxyz format needs at the "
                    "start of every frame\n"},
        frames_case{"columns that do not start with the element and x y z", "3\nProperties=pos:R:3\n" + atoms(),
                    "3\n",
                    "Error: line 2 of 'mol.xyz' gives the columns Properties=pos:R:3\n"
                    "The extxyz format needs the columns of an atom line to begin with species:S:1:pos:R:3.\n"},
        frames_case{"a label column given", "3\nt\n" + atoms() + "3\nProperties=species:S:1:pos:R:3:chain:S:1\n" +
                    atoms(" A", " A", " A"),
                    "3\nProperties=" + columns + " comment=t\n" + labelled() + "3\n",
                    "Error: line 7 of 'mol.xyz' gives a column named chain, which the extxyz format adds for the "
                    "labels\n"},
        frames_case{"a value more than the columns", "3\nt\n" + atoms("", " 0.5"),
                    "3\nProperties=" + columns + " comment=t\n" + labelled().substr(0, labelled().find('\n') + 1),
                    "Error: line 4 of 'mol.xyz' has 4 values after its element, not the 3 its frame's columns "
                    "give\n"},
        frames_case{"forces missing", "3\n" + ase_title + "\n" + atoms(forces, forces), "3\n" + ase_title_written +
                    "\n" + labelled(forces, forces).substr(0, labelled(forces, forces).find("\nO") + 1),
                    "Error: line 5 of 'mol.xyz' has 3 values after its element, not the 6 its frame's columns "
                    "give\n"},
        frames_case{"an atom line that carries nothing", "3\nt\nN -2.983 1.458 0.112\nC\nO 0 0 0\n",
                    "3\nProperties=" + columns + " comment=t\n" + labelled().substr(0, labelled().find('\n') + 1),
                    "Error: line 4 of 'mol.xyz' has no three coordinates\n"},
        frames_case{"a blank atom line", "3\nt\nN -2.983 1.458 0.112\n\nO 0 0 0\n",
                    "3\nProperties=" + columns + " comment=t\n" + labelled().substr(0, labelled().find('\n') + 1),
                    "Error: line 4 of 'mol.xyz' has no three coordinates\n"},
        frames_case{"an element that disagrees", "3\nt\nN -2.983 1.458 0.112\nS 0 0 0\nO 0 0 0\n",
                    "3\nProperties=" + columns + " comment=t\n" + labelled().substr(0, labelled().find('\n') + 1),
                    "Error: element mismatch: line 4 of 'mol.xyz' has S, line 3 of 'mol.pdb' has C\n"
                    "The files do not list the same atoms in the same order; --no-element-check pairs them "
                    "anyway.\n"}));

// append_extxyz_properties adds to what the string already holds, putting species and pos first,
// the given columns next and the four label columns last.
TEST(extxyz_writer, names_the_columns_it_adds)
{
    std::string written = "Properties=";
    append_extxyz_properties(written, "");
    EXPECT_EQ(written, "Properties=" + columns);
    // The string is cleared, so the second result has no "Properties=" prefix, matching
    // with_forces.
    written.clear();
    append_extxyz_properties(written, ":forces:R:3");
    EXPECT_EQ(written, with_forces);
}

}  // namespace
}  // namespace xyzlabel
