/*
 * Reads the atoms of a .psf file. find_atoms takes the layout from the first line's flags, passes
 * title blocks over by their count and stops at the !NATOM line, whose count sets left_. next()
 * then parses up to that many lines with read_psf_atom_line, counting down left_ and advancing
 * line_number_, and throws for a line that is not an atom line or that holds too long a field. The
 * file has one model, so of start_model's callbacks only the reread, which rewinds and finds the
 * atoms again, does anything.
 */
#include "formats/psf/psf_records.h"

#include "formats/line_fields.h"
#include "program/messages.h"
#include "program/run_failure.h"

namespace xyzlabel {

namespace {

// Where the segment stands in CHARMM's fixed layouts (I8,1X,A4 and
// I10,1X,A8): only a blank segment needs them.
struct segment_columns {
    // Zero-based column where the segment starts: I8 and 1X leave 9 columns before it, and I10 and
    // 1X leave 11.
    std::size_t at;
    // The segment's width: A4 gives 4 and A8 gives 8.
    std::size_t count;
};
constexpr segment_columns standard_segment{9, 4};
constexpr segment_columns extended_segment{11, 8};

bool starts_with_word(std::string_view text, std::string_view word)
{
    // The word must end at the text's end or at white space, so "PSF EXT" matches but "PSFX" does
    // not.
    return text.starts_with(word) && (text.size() == word.size() || simd::is_white_space(text[word.size()]));
}

// The letters after a residue number's digits: CHARMM's insertion code.
std::string_view insertion_letters(std::string_view residue_number)
{
    // A leading minus sign is kept out of the digits, so -12B gives B.
    std::size_t at = !residue_number.empty() && residue_number.front() == '-' ? 1 : 0;
    const std::size_t digits = at;
    while (at < residue_number.size() && simd::is_digit(residue_number[at]))
        ++at;
    // No digits gives an empty view; 52A gives A, and 52 gives an empty tail.
    return at == digits ? residue_number.substr(0, 0) : residue_number.substr(at);
}

bool longer_than_a_field(const atom_fields& fields, std::string_view segment)
{
    return fields.atom_name.size() > max_field_length || fields.residue_name.size() > max_field_length ||
           fields.residue_seq.size() > max_field_length || segment.size() > max_field_length;
}

}  // namespace

bool looks_like_psf(std::string_view start)
{
    // The byte order mark is stripped first, so a marked file still matches.
    return starts_with_word(without_byte_order_mark(start), "PSF");
}

bool detail::read_psf_atom_line(std::string_view line, psf_layout layout, psf_atom& atom)
{
    line = line_fields::without_line_feed(line);
    line_fields::tokens tokens(line);
    atom.serial = tokens.next();
    if (!line_fields::is_integer(atom.serial))
        return false;
    bool blank_segment = false;
    // The tokens layout has no columns, so there the next token is always taken as the segment.
    if (layout != psf_layout::tokens) {
        const segment_columns columns = layout == psf_layout::extended ? extended_segment : standard_segment;
        // A line too short to reach the segment's last column is not taken as blank, and its
        // segment is read as a token.
        blank_segment = line.size() >= columns.at + columns.count &&
                        simd::is_blank_line(line.substr(columns.at, columns.count));
    }
    // A blank segment uses no token, so the residue number is not mistaken for it.
    atom.segment = blank_segment ? line.substr(0, 0) : tokens.next();
    atom.fields.residue_seq = tokens.next();
    atom.fields.residue_name = tokens.next();
    atom.fields.atom_name = tokens.next();
    // The atom type, the charge and the mass follow: an atom line has them,
    // the lines of the sections after it do not.
    const std::string_view type = tokens.next();
    double charge = 0, mass = 0;
    // A line with fewer than eight tokens, or with a charge or mass that is not a number, gives
    // false.
    if (atom.fields.atom_name.empty() || type.empty() || !line_fields::read_number(tokens.next(), charge) ||
        !line_fields::read_number(tokens.next(), mass))
        return false;
    atom.fields.chain_id = atom.segment;
    atom.fields.element = line.substr(0, 0);
    return true;
}

std::string_view label_field(const psf_atom& atom, label_part part)
{
    switch (part) {
    case label_part::serial:
        return atom.serial;
    case label_part::segment:
        return atom.segment;
    case label_part::icode:
        return insertion_letters(atom.fields.residue_seq);
    default:
        return shared_label_field(atom.fields, atom.line, part);
    }
}

bool position_of(const psf_atom&, atom_position&) { return false; }

void psf_records::find_atoms()
{
    // Set first, so next() and start_model call this only once; read_again calls it again
    // directly.
    started_ = true;
    left_ = 0;
    const auto first = lines_.next_line();
    if (first) {
        ++line_number_;
        // The flags after PSF: EXT widens the columns, NAMD gives up columns.
        line_fields::tokens flags(without_byte_order_mark(*first));
        // NAMD wins in any order, because EXT widens only a layout that is not already tokens.
        for (std::string_view flag = flags.next(); !flag.empty(); flag = flags.next()) {
            if (flag == "NAMD")
                layout_ = psf_layout::tokens;
            else if (flag == "EXT" && layout_ != psf_layout::tokens)
                layout_ = psf_layout::extended;
        }
    }
    while (const auto line = lines_.next_line()) {
        ++line_number_;
        line_fields::tokens tokens(*line);
        const std::string_view count = tokens.next();
        const std::string_view title = tokens.next();
        std::uint64_t value = 0;
        // Lines whose first token is not a count are passed over.
        if (!line_fields::read_count(count, value))
            continue;
        // The title lines, which may hold anything, are passed over by
        // their count.
        if (title.starts_with("!NTITLE")) {
            // Titles are skipped by count, not parsed, and line_number_ grows by the lines
            // skip_lines reports.
            line_number_ += static_cast<std::int64_t>(lines_.skip_lines(value));
        } else if (title.starts_with("!NATOM")) {
            left_ = value;
            models_.model_seen();
            return;
        }
    }
    throw run_failure(messages::psf_without_atoms(settings_.psf_name));
}

bool psf_records::next(psf_atom& atom)
{
    if (!started_)
        find_atoms();
    // This is 0 once the section's count has been read, so a count of 0 gives no atoms.
    if (left_ == 0)
        return false;
    const auto line = lines_.next_line();
    if (!line) {
        // A file that ends before the count is reached stops quietly, and later calls return
        // false.
        left_ = 0;
        return false;
    }
    ++line_number_;
    // Counted down before parsing, so a line that throws still uses one of the count.
    --left_;
    if (!detail::read_psf_atom_line(*line, layout_, atom))
        throw run_failure(messages::not_an_atom_line(settings_.psf_name, line_number_, ".psf"), *line);
    if (longer_than_a_field(atom.fields, atom.segment))
        throw run_failure(messages::label_field_too_long(settings_.psf_name, line_number_, max_field_length));
    atom.line = *line;
    atom.line_number = line_number_;
    return true;
}

void psf_records::read_again()
{
    if (!lines_.rewind())
        throw run_failure(messages::cannot_read(settings_.psf_name));
    line_number_ = 0;
    // find_atoms only moves the layout away from standard, so it is reset before the header is
    // read again.
    layout_ = psf_layout::standard;
    models_.restart();
    find_atoms();
}

void psf_records::start_model(std::int64_t frame)
{
    // Finding the atoms first makes a missing !NATOM section fail before any frame.
    if (!started_)
        find_atoms();
    models_.start(
        frame, settings_.xyz_name, settings_.psf_name, [](std::int64_t) {},
        // A .psf file has one model.
        [] { return false; }, [this] { read_again(); });
}

std::uint64_t psf_records::rest_of_model(bool record_read)
{
    std::uint64_t atoms = record_read ? 1 : 0;
    psf_atom atom;
    // Each remaining line is still parsed and checked, so a bad one throws here too; with one
    // already read and 4 left, 5 is returned.
    while (next(atom))
        ++atoms;
    return atoms;
}

void psf_records::rest_of_file()
{
    // Only counts lines, since this reader has no sink for lines that are not atoms.
    while (lines_.next_line())
        ++line_number_;
}

}  // namespace xyzlabel
