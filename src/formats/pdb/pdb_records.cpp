/*
 * Reads a PDB file's atom records model by model, tracking the line number and the current model's
 * bounds that every read depends on. Lines that are not fixed-column atoms go through
 * read_other_line and read_other, which hand them to the other_lines sink, end the model at ENDMDL
 * or END, or throw for a malformed line. A model stops at limit_, which end_model sets to the
 * current line and open_model to a bound. survey() reads the whole file once to record each
 * model's extent, and later bounds come from those extents. start_model gives record_models
 * callbacks that read on to a following MODEL record or rewind the file.
 */
#include "formats/pdb/pdb_records.h"

#include <utility>

namespace xyzlabel {

namespace {

// Records that belong to the atoms they follow: a model's extent runs
// through the last of them.
bool is_atom_companion(std::string_view name)
{
    return name == "TER" || name == "ANISOU" || name == "SIGATM" || name == "SIGUIJ";
}

}  // namespace

// The segment is read from the stored line, serial, insertion code and alternate location are
// re-read by column, and every other part comes from the fields the record reader filled.
std::string_view label_field(const atom_record& record, label_part part)
{
    const atom_fields& fields = record.fields;
    switch (part) {
    case label_part::segment:
        return segment_identifier(record.line, fields);
    case label_part::serial:
    case label_part::icode:
    case label_part::altloc: {
        // The columns as they were read: the file's first line without a
        // byte order mark, which moved them all (the serial too) to the
        // right.
        std::string_view text = record.line;
        atom_fields read = fields;
        if (record.line_number == 1) {
            text = without_byte_order_mark(record.line);
            // no_coordinate_columns means the record had no coordinates, and it stays as it is
            // rather than being shifted.
            if (read.coordinates_at != atom_fields::no_coordinate_columns)
                read.coordinates_at -= record.line.size() - text.size();
        }
        if (part == label_part::serial)
            return serial_number(text, read);
        return part == label_part::icode ? insertion_code(text, read) : alternate_location(text, read);
    }
    default:
        return shared_label_field(fields, record.line, part);
    }
}

// Every kind that does not throw ends in hand_on, so MODEL, ENDMDL and END lines also reach the
// sink when one is set.
void pdb_records::read_other(std::string_view line, std::string_view text, pdb_line_kind kind)
{
    switch (kind) {
    case pdb_line_kind::atom:
        break;
    case pdb_line_kind::passed_over:
        // Only tells models_ that a MODEL record was seen; the current model's state and bound
        // stay as they are.
        if (record_name(text) == "MODEL")
            models_.model_seen();
        break;
    case pdb_line_kind::end_of_atoms:
        // Only a model closed by ENDMDL lets start_model and survey search on for another MODEL
        // record.
        end_model(record_name(text) == "ENDMDL" ? model_state::ended_by_endmdl : model_state::ended_by_file);
        break;
    case pdb_line_kind::malformed:
        // Shown from the reader's buffer where it lies, not copied: a line
        // that could be read can always be reported.
        throw run_failure(messages::malformed_pdb_line(line_number_), line);
    }
    hand_on(line);
}

bool pdb_records::read_line(std::string_view& line, std::string_view& text)
{
    const auto next = pdb_.next_line();
    if (!next) {
        end_model(model_state::ended_by_file);
        return false;
    }
    line = *next;
    // The first read makes line_number_ 1, and only that line loses a byte order mark; line keeps
    // the raw bytes for reporting.
    text = ++line_number_ == 1 ? without_byte_order_mark(line) : line;
    return true;
}

bool pdb_records::read_other_line(std::string_view line, atom_record& record)
{
    const std::string_view text = line_number_ == 1 ? without_byte_order_mark(line) : line;
    const pdb_line_kind kind = read_pdb_line(text, record.fields);
    if (kind != pdb_line_kind::atom) {
        read_other(line, text, kind);
        return false;
    }
    take_record(text, record);
    // The record as it stands in the line, a mark before it included.
    record.line = line;
    // Offsets read from the unmarked text move right by the mark's length so that they index
    // record.line. That length is 0 on every line but a marked first one, and label_field
    // subtracts it again.
    if (record.fields.coordinates_at != atom_fields::no_coordinate_columns)
        record.fields.coordinates_at += line.size() - text.size();
    return true;
}

void pdb_records::skip_rest_of_model()
{
    // Ends once end_model has run, at ENDMDL, END or the end of the file; a model that has already
    // ended reads nothing.
    while (state_ == model_state::open) {
        const auto line = pdb_.next_line();
        if (!line) {
            end_model(model_state::ended_by_file);
            break;
        }
        ++line_number_;
        // Only the record name is looked at, so a malformed line in the skipped part throws
        // nothing.
        const std::string_view name = record_name(line_number_ == 1 ? without_byte_order_mark(*line) : *line);
        if (name == "ENDMDL")
            end_model(model_state::ended_by_endmdl);
        else if (name == "END")
            end_model(model_state::ended_by_file);
    }
}

bool pdb_records::find_next_model()
{
    while (const auto line = pdb_.next_line()) {
        ++line_number_;
        const std::string_view name = record_name(*line);
        if (name == "MODEL") {
            models_.model_seen();
            // No extent is known here; start_model's first callback narrows the bound right after.
            open_model(std::numeric_limits<std::int64_t>::max());
            return true;
        }
        // END stops the search; the lines passed over on the way are not handed on.
        if (name == "END")
            break;
    }
    end_model(model_state::ended_by_file);
    return false;
}

void pdb_records::read_again()
{
    // A file that cannot be rewound, such as a pipe, fails here.
    if (!pdb_.rewind())
        throw run_failure(messages::cannot_read(settings_.pdb_name));
    line_number_ = 0;
    models_.restart();
    const auto& surveyed = models_.surveyed();
    // Before survey() the first model is unbounded; after it, the model stops at its extent's last
    // line.
    open_model(surveyed.empty() ? std::numeric_limits<std::int64_t>::max() : surveyed.front().last_line);
}

void pdb_records::start_model(std::int64_t frame)
{
    models_.start(
        frame, settings_.xyz_name, settings_.pdb_name,
        [this](std::int64_t model) {
            // Moves from the current model to the next one, which must start with a MODEL record
            // after an ENDMDL; otherwise it throws the changed-while-read failure.
            skip_rest_of_model();
            if (state_ != model_state::ended_by_endmdl || !find_next_model())
                throw run_failure(messages::changed_while_read(settings_.pdb_name));
            // Models count from 1, so model 2's extent is surveyed()[1].
            open_model(models_.surveyed()[static_cast<std::size_t>(model) - 1].last_line);
        },
        [this] {
            skip_rest_of_model();
            return state_ == model_state::ended_by_endmdl && find_next_model();
        },
        [this] { read_again(); });
}

std::uint64_t pdb_records::rest_of_model(bool record_read)
{
    // A record the caller has already read counts as one, so with one read and two more atom
    // lines, 3 is returned.
    std::uint64_t atoms = record_read ? 1 : 0;
    atom_fields fields;
    std::string_view line, text;
    // Before the first atom, every other line is handed on and may end the model. After it, an
    // end-of-atoms record stops the count, and other lines are passed over without being handed
    // on.
    while (line_number_ < limit_ && read_line(line, text)) {
        const pdb_line_kind kind = read_pdb_line(text, fields);
        if (kind == pdb_line_kind::atom)
            ++atoms;
        else if (atoms == 0)
            read_other(line, text, kind);
        else if (kind == pdb_line_kind::end_of_atoms)
            break;
    }
    return atoms;
}

void pdb_records::rest_of_file()
{
    while (const auto line = pdb_.next_line()) {
        ++line_number_;
        // Ignores model ends and bounds, so atom records are handed on as well.
        hand_on(*line);
    }
}

void pdb_records::survey()
{
    // Read as next() and start_model() read, the lines handed to no one.
    other_lines* const other = other_;
    // With other_ null, hand_on drops every line, so the survey hands nothing to the sink until
    // other_ is restored.
    other_ = nullptr;
    read_again();
    models_.clear_survey();
    std::vector<pdb_model_extent> models;
    atom_fields fields;
    std::string_view line, text;
    for (;;) {
        pdb_model_extent extent;
        while (state_ == model_state::open && read_line(line, text)) {
            const pdb_line_kind kind = read_pdb_line(text, fields);
            if (kind == pdb_line_kind::atom) {
                if (extent.atoms++ == 0)
                    extent.first_line = line_number_;
                extent.last_line = line_number_;
            } else {
                read_other(line, text, kind);
                if (extent.atoms > 0 && is_atom_companion(record_name(text)))
                    extent.last_line = line_number_;
            }
        }
        models.push_back(extent);
        // The survey continues only when the model was closed by ENDMDL and a MODEL record
        // follows.
        if (state_ != model_state::ended_by_endmdl || !find_next_model())
            break;
    }
    models_.set_surveyed(std::move(models));
    // Rewinds again so reading restarts at the first model, now bounded by its extent.
    read_again();
    other_ = other;
}

}  // namespace xyzlabel
