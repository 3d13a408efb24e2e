#include "formats/label_source.h"

#include "formats/cif/cif_record_reader.h"

namespace xyzlabel {

label_source find_label_source(line_reader& labels)
{
    return looks_like_mmcif(labels.peek()) ? label_source::mmcif : label_source::pdb;
}

}  // namespace xyzlabel
