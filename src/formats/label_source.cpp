#include "formats/label_source.h"

#include "formats/cif/cif_record_reader.h"

#include <optional>
#include <string_view>

namespace xyzlabel {

namespace {

// The files of simulation and docking programs, each told by a test of its
// own that no PDB or mmCIF file passes.
std::optional<label_source> find_simulation_source(std::string_view start)
{
    if (looks_like_psf(start))
        return label_source::psf;
    if (looks_like_mol2(start))
        return label_source::mol2;
    if (looks_like_gro(start))
        return label_source::gro;
    return std::nullopt;
}

}  // namespace

label_source find_label_source(line_reader& labels)
{
    if (const std::optional<label_source> source = find_simulation_source(labels.peek()))
        return *source;
    return looks_like_mmcif(labels.peek()) ? label_source::mmcif : label_source::pdb;
}

}  // namespace xyzlabel
