/*
 * Reads the labels of a Tripos .mol2 file molecule by molecule for the paired stream. Before the
 * first atom is read, start() walks the whole file once to collect each molecule's SUBSTRUCTURE
 * chains into runs, then rewinds. next_molecule() moves to a molecule's ATOM section, next() reads
 * its atom lines until the next section line, and chain_of() gives each atom the chain of its
 * substructure id. start_model() drives models_, which moves on through next_molecule() or starts
 * over through read_again().
 */
#include "formats/mol2/mol2_records.h"

#include "formats/line_fields.h"
#include "pairing/elements.h"
#include "program/messages.h"
#include "program/run_failure.h"

namespace xyzlabel {

namespace {

constexpr std::string_view record_type_indicator = "@<TRIPOS>";
// Tripos' empty field.
constexpr std::string_view no_value = "****";

// The record type a line names ("ATOM" for @<TRIPOS>ATOM); empty for a line
// that names none.
std::string_view section_name(std::string_view line)
{
    // Trimming first lets a section line be indented; "@<TRIPOS>ATOM" gives "ATOM", while
    // "@<TRIPOS>" alone gives an empty token and so counts as no section line.
    const std::string_view text = line_fields::trimmed(line);
    if (!text.starts_with(record_type_indicator))
        return {};
    return line_fields::tokens(text.substr(record_type_indicator.size())).next();
}

// A blank line or a comment, which a section may hold anywhere.
bool is_blank_or_comment(std::string_view line)
{
    const std::string_view text = line_fields::trimmed(line);
    return text.empty() || text.front() == '#';
}

// Whether the start of a SYBYL atom type names an element: a symbol written
// as symbols are, a capital letter and a small one after it (Cl, Ca). Types
// that writers make up from atom names (ParmEd writes CA for an alpha
// carbon, OW for a water's oxygen) are written in capitals, and name none.
bool names_element(std::string_view symbol)
{
    // The symbol is the type up to its full stop: "C.ar" gives "C", which passes, and "CA" fails
    // on its capital second letter whatever element_number says.
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto small = [](char c) { return c >= 'a' && c <= 'z'; };
    return (symbol.size() == 1 || (symbol.size() == 2 && small(symbol[1]))) && capital(symbol[0]) &&
           element_number(symbol) != 0;
}

bool read_integer(std::string_view text, std::int64_t& value)
{
    // is_integer rejects empty text, blanks and a plus sign first; from_chars then rejects a
    // number that overflows int64.
    if (!line_fields::is_integer(text))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool longer_than_a_field(const atom_fields& fields)
{
    // The element is not checked here.
    return fields.atom_name.size() > max_field_length || fields.residue_name.size() > max_field_length ||
           fields.residue_seq.size() > max_field_length || fields.chain_id.size() > max_field_length;
}

}  // namespace

bool looks_like_mol2(std::string_view start)
{
    // Only the first line that is neither blank nor a comment decides; an empty start, or one of
    // blanks and comments alone, is not .mol2.
    std::string_view rest = without_byte_order_mark(start);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!is_blank_or_comment(line))
            return line_fields::trimmed(line).starts_with(record_type_indicator);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return false;
}

// Splits a substructure name into residue name and number: "ALA12" gives "ALA" and "12", "ALA12A"
// gives "ALA" and "12A", "GLY-3" gives "GLY" and "-3". "HOH", "12" and "-5" keep the whole name
// and take `id` as the number.
void detail::split_substructure_name(std::string_view name, std::string_view id, atom_fields& fields)
{
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::size_t digits_end = name.size();
    // An insertion code: one letter after the digits.
    if (digits_end >= 2 && is_letter(name[digits_end - 1]) && simd::is_digit(name[digits_end - 2]))
        --digits_end;
    std::size_t start = digits_end;
    while (start > 0 && simd::is_digit(name[start - 1]))
        --start;
    if (start > 1 && name[start - 1] == '-')
        --start;
    // No digits at the end, or nothing before them to be the name.
    if (start == digits_end || !simd::is_digit(name[digits_end - 1]) || start == 0 ||
        (start == 1 && name[0] == '-')) {
        fields.residue_name = name;
        fields.residue_seq = id;
        return;
    }
    fields.residue_name = name.substr(0, start);
    fields.residue_seq = name.substr(start);
}

bool detail::read_mol2_atom_line(std::string_view line, mol2_atom& atom)
{
    line = line_fields::without_line_feed(line);
    line_fields::tokens tokens(line);
    // Tokens are atom_id, atom_name, x, y and z, then the atom type, subst_id and subst_name;
    // missing tokens become empty views. Only the type is required, and coordinates are checked
    // later by position_of.
    atom.serial = tokens.next();
    atom.fields.atom_name = tokens.next();
    for (std::string_view& coordinate : atom.coordinates)
        coordinate = tokens.next();
    const std::string_view type = tokens.next();
    if (type.empty())
        return false;
    const std::string_view symbol = type.substr(0, type.find('.'));
    // An element left empty is an empty view at the line's start, not a view of nothing, so every
    // field stays within the line.
    atom.fields.element = names_element(symbol) ? symbol : line.substr(0, 0);
    atom.substructure_id = tokens.next();
    split_substructure_name(tokens.next(), atom.substructure_id, atom.fields);
    atom.fields.chain_id = line.substr(0, 0);
    return true;
}

std::string_view label_field(const mol2_atom& atom, label_part part)
{
    if (part == label_part::serial)
        return atom.serial;
    return shared_label_field(atom.fields, atom.line, part);
}

bool position_of(const mol2_atom& atom, atom_position& position)
{
    double values[3];
    for (std::size_t i = 0; i < 3; ++i) {
        if (!line_fields::read_number(atom.coordinates[i], values[i]))
            return false;
    }
    // The coordinates are used as written, without the tenfold scaling that the .gro reader
    // applies.
    position = {values[0], values[1], values[2]};
    return true;
}

// Runs hold offsets into chain_text_ rather than views, because appending may move its bytes.
// Example: ids 1 A, 2 A, 3 B and 5 B in molecule 1 give runs 1-2 A, 3-3 B and 5-5 B, where the
// last run reuses the text of B. Only the last run is compared, so an A seen again after B is
// appended again.
void mol2_records::add_chain(std::uint64_t molecule, std::int64_t id, std::string_view chain)
{
    if (!runs_.empty()) {
        chain_run& last = runs_.back();
        const std::string_view last_text = std::string_view(chain_text_).substr(last.text_at, last.text_size);
        if (last_text == chain) {
            if (last.molecule == molecule && last.last_id + 1 == id) {
                ++last.last_id;
                return;
            }
            runs_.push_back({molecule, id, id, last.text_at, last.text_size});
            return;
        }
    }
    runs_.push_back({molecule, id, id, chain_text_.size(), chain.size()});
    chain_text_.append(chain);
}

void mol2_records::survey_chains()
{
    // A reader that cannot rewind is left unsurveyed: no runs are made, and every atom then gets
    // an empty chain.
    if (!lines_.rewind())
        return;
    // Molecules are counted as next_molecule() counts them: each MOLECULE
    // line, and each ATOM section that no MOLECULE line came before.
    std::uint64_t molecule = 0;
    bool awaiting_atoms = false;
    bool in_substructures = false;
    std::int64_t line_number = 0;
    while (const auto line = lines_.next_line()) {
        ++line_number;
        const std::string_view type = section_name(*line);
        if (!type.empty()) {
            if (type == "MOLECULE") {
                ++molecule;
                awaiting_atoms = true;
            } else if (type == "ATOM") {
                if (!awaiting_atoms)
                    ++molecule;
                awaiting_atoms = false;
            }
            in_substructures = type == "SUBSTRUCTURE";
            continue;
        }
        if (!in_substructures || is_blank_or_comment(*line))
            continue;
        // subst_id subst_name root_atom subst_type dict_type chain ...
        line_fields::tokens tokens(*line);
        std::int64_t id = 0;
        if (!read_integer(tokens.next(), id))
            continue;
        // Skips subst_name, root_atom, subst_type and dict_type to reach the chain.
        for (int skipped = 0; skipped < 4; ++skipped)
            tokens.next();
        const std::string_view chain = tokens.next();
        // A line without a chain, or with Tripos' empty field, adds no run.
        if (chain.empty() || chain == no_value)
            continue;
        if (chain.size() > max_field_length)
            throw run_failure(messages::label_field_too_long(settings_.mol2_name, line_number, max_field_length));
        add_chain(molecule, id, chain);
    }
    // The chains are handed out as views that a writer may read past, as a
    // line of the reader may be.
    chain_text_.append(line_reader::readable_past_end, '\0');
    if (!lines_.rewind())
        throw run_failure(messages::cannot_read(settings_.mol2_name));
}

std::string_view mol2_records::chain_of(std::string_view substructure_id, std::string_view line)
{
    const std::string_view none = line.substr(0, 0);
    std::int64_t id = 0;
    if (runs_.empty() || !read_integer(substructure_id, id))
        return none;
    // Runs are in molecule order because the survey reads the file in order, so this cursor only
    // moves forward to the current molecule's first run.
    while (molecule_runs_ < runs_.size() && runs_[molecule_runs_].molecule < molecule_)
        ++molecule_runs_;
    const auto holds = [this, id](std::size_t run) {
        return run < runs_.size() && run >= molecule_runs_ && runs_[run].molecule == molecule_ &&
               runs_[run].first_id <= id && id <= runs_[run].last_id;
    };
    // Atoms come substructure by substructure: mostly in the last atom's
    // run, or the one after it.
    if (!holds(last_run_) && !holds(++last_run_)) {
        last_run_ = molecule_runs_;
        while (last_run_ < runs_.size() && runs_[last_run_].molecule == molecule_ && !holds(last_run_))
            ++last_run_;
        // An id in no run of this molecule gives an empty view at the line's start.
        if (!holds(last_run_))
            return none;
    }
    const chain_run& run = runs_[last_run_];
    return std::string_view(chain_text_).substr(run.text_at, run.text_size);
}

mol2_records::molecule_found mol2_records::next_molecule()
{
    // A MOLECULE line met by next() has already been read, so its molecule is counted here. The
    // counting matches survey_chains(), so molecule_ numbers the same molecules as the runs do.
    bool in_molecule = molecule_line_read_;
    molecule_line_read_ = false;
    if (in_molecule) {
        ++molecule_;
        models_.model_seen();
    }
    in_atoms_ = false;
    while (const auto line = lines_.next_line()) {
        ++line_number_;
        const std::string_view type = section_name(*line);
        if (type == "MOLECULE") {
            if (in_molecule) {
                // A molecule without atoms: the line is the next one's.
                molecule_line_read_ = true;
                return molecule_found::no_atoms;
            }
            in_molecule = true;
            ++molecule_;
            models_.model_seen();
        } else if (type == "ATOM") {
            if (!in_molecule) {
                ++molecule_;
                models_.model_seen();
            }
            in_atoms_ = true;
            return molecule_found::atoms;
        }
    }
    // no_atoms when a molecule ends at the file's end without an ATOM section; none when no
    // molecule was left at all.
    return in_molecule ? molecule_found::no_atoms : molecule_found::none;
}

void mol2_records::start()
{
    started_ = true;
    // The survey must come first: it reads the file through and rewinds it, which would lose any
    // line already read for pairing.
    survey_chains();
    if (next_molecule() != molecule_found::atoms)
        throw run_failure(messages::mol2_without_atoms(settings_.mol2_name));
}

bool mol2_records::next(mol2_atom& atom)
{
    if (!started_)
        start();
    while (in_atoms_) {
        const auto line = lines_.next_line();
        if (!line)
            break;
        ++line_number_;
        if (is_blank_or_comment(*line))
            continue;
        if (const std::string_view type = section_name(*line); !type.empty()) {
            // Any section line ends the atoms; a MOLECULE line is remembered so that
            // next_molecule() counts that molecule without reading its line again.
            molecule_line_read_ = type == "MOLECULE";
            break;
        }
        if (!detail::read_mol2_atom_line(*line, atom))
            throw run_failure(messages::not_an_atom_line(settings_.mol2_name, line_number_, ".mol2"), *line);
        // The chain is set before the length check, so a chain longer than a field also throws
        // here.
        atom.fields.chain_id = chain_of(atom.substructure_id, *line);
        if (longer_than_a_field(atom.fields))
            throw run_failure(messages::label_field_too_long(settings_.mol2_name, line_number_, max_field_length));
        atom.line = *line;
        atom.line_number = line_number_;
        return true;
    }
    in_atoms_ = false;
    return false;
}

void mol2_records::read_again()
{
    if (!lines_.rewind())
        throw run_failure(messages::cannot_read(settings_.mol2_name));
    line_number_ = 0;
    molecule_ = 0;
    molecule_line_read_ = false;
    // runs_ stay from the one survey; only the cursors return to the first run, as molecule_
    // restarts from 0.
    molecule_runs_ = last_run_ = 0;
    models_.restart();
    if (next_molecule() != molecule_found::atoms)
        throw run_failure(messages::changed_while_read(settings_.mol2_name));
}

void mol2_records::start_model(std::int64_t frame)
{
    if (!started_)
        start();
    // Moving on succeeds for any further molecule, even one without atoms; starting over rewinds
    // through read_again().
    models_.start(
        frame, settings_.xyz_name, settings_.mol2_name, [](std::int64_t) {},
        [this] { return next_molecule() != molecule_found::none; }, [this] { read_again(); });
}

std::uint64_t mol2_records::rest_of_model(bool record_read)
{
    // `record_read` adds the one atom read but not paired to the count of atom lines still left in
    // this molecule.
    std::uint64_t atoms = record_read ? 1 : 0;
    mol2_atom atom;
    while (next(atom))
        ++atoms;
    return atoms;
}

void mol2_records::rest_of_file()
{
    // Reads the remaining lines only to keep line_number_ counting them.
    while (lines_.next_line())
        ++line_number_;
}

}  // namespace xyzlabel
