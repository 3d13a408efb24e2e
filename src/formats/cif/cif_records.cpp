/*
 * Reads the atoms of an mmCIF file one model at a time over a cif_atom_site_reader, passing every
 * other text to an other_lines receiver through hand_on while other_ is set. A row whose model
 * number differs from the current one is held in pending_row_, and reading stops until
 * start_model's next-model callback makes it the first row of the new model. survey() reads the
 * whole loop once to record each model's first row and atom count; later passes rewind through
 * read_again and use those extents to skip to a model and to bound its rows with limit_.
 */
#include "formats/cif/cif_records.h"

#include "program/messages.h"
#include "program/run_failure.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace xyzlabel {

// Keeps the number's text, and for one of at most short_model_number bytes also its bytes in one
// word with a mask over just those bytes; a longer number leaves word and mask at zero.
void cif_records::set_model(std::string_view number)
{
    model_text_.assign(number);
    model_size_ = number.size();
    model_word_ = model_mask_ = 0;
    if (number.size() > short_model_number)
        return;
    // The bytes as they stand in memory: the first lowest on a little-endian
    // processor, highest on a big-endian one.
    std::memcpy(&model_word_, number.data(), number.size());
    // A shift by the word's full 64 bits is undefined, so eight bytes take the full mask directly.
    if (number.size() == sizeof model_mask_)
        model_mask_ = ~std::uint64_t{0};
    else if (std::endian::native == std::endian::little)
        model_mask_ = (std::uint64_t{1} << 8 * number.size()) - 1;
    else
        model_mask_ = ~(~std::uint64_t{0} >> 8 * number.size());
}

void cif_records::hand_on(std::string_view text, std::int64_t line_number)
{
    if (other_ != nullptr)
        other_->other_line(text, line_number);
}

bool cif_records::next_slow(cif_atom_row& row)
{
    // The held row is given once, after the next-model callback of start_model has marked it
    // ready.
    if (!pending_ready_)
        return false;
    pending_ready_ = pending_ = false;
    row = pending_row_;
    return true;
}

bool cif_records::end_of_loop()
{
    loop_ended_ = true;
    limit_ = 0;
    return false;
}

// Otherwise the row is held for the next model, and limit_ at zero stops reading here.
bool cif_records::model_begins(const cif_atom_row& row)
{
    // The first row of a pass, or of a model that survey() found, starts
    // its model; any other starts the next one.
    if (model_size_ == unlimited) {
        set_model(row.model_number);
        if (models_.surveyed().empty())
            models_.model_seen();
        return true;
    }
    pending_row_ = row;
    pending_ = true;
    limit_ = 0;
    return false;
}

void cif_records::read_again()
{
    // A reader that cannot rewind, as on a pipe, ends the run.
    if (!reader_.rewind())
        throw run_failure(messages::cannot_read(settings_.pdb_name));
    read_ = 0;
    // After survey() a pass is bounded by the first model's atom count; before it, by nothing.
    limit_ = models_.surveyed().empty() ? unlimited : models_.surveyed().front().atoms;
    pending_ = pending_ready_ = loop_ended_ = false;
    model_size_ = unlimited;
    models_.restart();
}

void cif_records::skip_rest_of_model()
{
    cif_atom_row row;
    while (next(row)) {
    }
}

void cif_records::start_model(std::int64_t frame)
{
    models_.start(
        frame, settings_.xyz_name, settings_.pdb_name,
        [this](std::int64_t model) {
            // The rows of the models between are passed over, with the
            // texts among them.
            const cif_model_extent& extent = models_.surveyed()[static_cast<std::size_t>(model) - 1];
            cif_atom_row row;
            passing_over_ = true;
            // If the file ends before the model's first row, it is no longer what survey() read.
            while (read_ < extent.first_row) {
                if (!reader_.next(row, text_sink{this}))
                    throw run_failure(messages::changed_while_read(settings_.pdb_name));
                ++read_;
            }
            passing_over_ = false;
            limit_ = extent.first_row + extent.atoms;
            model_size_ = unlimited;
        },
        [this] {
            skip_rest_of_model();
            if (!pending_)
                return false;
            pending_ready_ = true;
            set_model(pending_row_.model_number);
            models_.model_seen();
            limit_ = unlimited;
            return true;
        },
        [this] { read_again(); });
}

std::uint64_t cif_records::rest_of_model(bool record_read)
{
    // What stands after a row that was not paired belongs to a frame that
    // is refused: it is not handed on.
    other_lines* const other = other_;
    // With record_read the count starts at one and texts are dropped from the start; otherwise the
    // texts before the first row read here are still handed on.
    std::uint64_t atoms = record_read ? 1 : 0;
    cif_atom_row row;
    for (;;) {
        if (atoms > 0)
            other_ = nullptr;
        if (!next(row))
            break;
        ++atoms;
    }
    other_ = other;
    return atoms;
}

void cif_records::rest_of_file()
{
    pending_ = pending_ready_ = false;
    if (!loop_ended_) {
        cif_atom_row row;
        passing_over_ = true;
        while (reader_.next(row, text_sink{this}))
            ++read_;
        passing_over_ = false;
        loop_ended_ = true;
    }
    reader_.read_rest(text_sink{this});
}

void cif_records::survey()
{
    // Read as next() reads, the texts handed to no one.
    other_lines* const other = other_;
    other_ = nullptr;
    models_.clear_survey();
    read_again();
    std::vector<cif_model_extent> models;
    std::string number;
    std::uint64_t rows = 0;
    cif_atom_row row;
    while (reader_.next(row, text_sink{this})) {
        // Each change of model number starts an extent at the row's index: numbers 1, 1, 2 give
        // {0, 2} and {2, 1}.
        if (models.empty() || row.model_number != number) {
            models.push_back({rows, 0});
            number.assign(row.model_number);
        }
        ++models.back().atoms;
        ++rows;
    }
    // A loop without rows still gets one empty extent.
    if (models.empty())
        models.push_back({});
    models_.set_surveyed(std::move(models));
    total_rows_ = rows;
    // The first read_again ran with the survey cleared and so without a limit; this one bounds the
    // pass by the first surveyed model.
    read_again();
    other_ = other;
}

cif_text_place cif_records::text_place() const
{
    if (models_.surveyed().empty())
        return cif_text_place::unknown;
    if (read_ >= total_rows_)
        return cif_text_place::after_rows;
    if (read_ == 0)
        return cif_text_place::before_rows;
    const std::uint64_t first_row = models_.current().first_row;
    // Texts read while skipping to a model, or just before its first row, lie between models.
    return passing_over_ || read_ == first_row ? cif_text_place::outside_models : cif_text_place::within_model;
}

std::string_view label_field(const cif_atom_row& row, label_part part)
{
    switch (part) {
    case label_part::serial:
        return row.serial;
    case label_part::icode:
        return row.insertion_code;
    case label_part::altloc:
        return row.alt_id;
    default:
        // The loop has no segment: an empty field.
        return shared_label_field(row.fields, row.text, part);
    }
}

}  // namespace xyzlabel
